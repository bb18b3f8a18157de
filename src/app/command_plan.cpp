/*
 * Turns the parsed options, the file list and the stored choices into one CommandPlan, then
 * applies the settings that go with it. PlanCommand stops at the first problem and leaves the plan
 * filled only up to there, so the plan counts only after an empty text. It gets the icon map
 * through LoadIconMap and the paths from PlanOutputs. TakeRunSettings reads the finished plan, so
 * it has to come after a PlanCommand that succeeded.
 */
#include "app/command_plan.h"

#include <cstdlib>
#include <memory>

#include "app/app_state.h"
#include "app/conversion_settings.h"
#include "app/output_plan.h"
#include "app/parameters_form.h"
#include "platform/platform.h"
#include "platform/whole_file.h"

bool LoadIconMap(const std::string& file, IconSymbolTable& table, std::string& problem)
{
    std::string text = kBuiltInIconSymbols;
    if (!file.empty()) {
        int32_t size = 0;
        FileFailure failure;
        // ReadWholeFile's block is released with free, on the early return too.
        std::unique_ptr<char, void (*)(void*)> bytes(ReadWholeFile(file.c_str(), &size, &failure), std::free);
        if (bytes == nullptr && failure.code != 0) {
            // Told as the system says it: a FIFO or a folder is "not a regular file".
            problem = file + ": " + SystemErrorText(failure.code).Text();
            return false;
        }
        // No bytes and no failure code means an empty file: it is parsed as an empty text, not
        // replaced by the built-in map.
        text.assign(bytes != nullptr ? bytes.get() : "", static_cast<size_t>(size));
    }
    std::vector<std::string> problems;
    if (ReadIconSymbolTable(text, table, problems)) return true;
    const std::string name = !file.empty() ? file : "the built-in icon map";
    problem.clear();
    for (size_t i = 0; i < problems.size(); ++i) problem += (i > 0 ? "\n" : "") + name + ":" + problems[i];
    return false;
}

std::string PlanCommand(const CommandOptions& options, const std::vector<std::string>& files,
                        const StoredChoices& stored, CommandPlan& plan)
{
    OutputChoices choices;
    choices.files = files.size();
    for (const std::string& file : files) choices.standardInputs += NamesStandardStream(file.c_str()) ? 1 : 0;
    // Null stands for an option not given, which keeps it apart from an --output with an empty
    // value.
    choices.output = options.outputGiven ? options.output.c_str() : nullptr;
    choices.merge = options.merge;
    choices.split = options.split;
    std::string problem = StandardStreamProblem(choices);
    if (!problem.empty()) return problem;
    plan.toStandardOutput = options.outputGiven && NamesStandardStream(options.output.c_str());
    if (plan.toStandardOutput && options.open) return "--open needs a file, and standard output is none";
    // The device's code page, known to the system's converter before anything runs.
    plan.deviceText = options.deviceText || stored.deviceText;
    // Digits given win over the stored number: a stored 1252 with --codepage 932 gives "932" here
    // and "CP932" below.
    plan.codePageNumber = !options.codePage.empty() ? options.codePage : std::to_string(stored.codePage);
    plan.codePage = "CP" + plan.codePageNumber;
    if (plan.deviceText && !HasCodePageConverter(plan.codePage.c_str()))
        return "no converter to code page " + plan.codePageNumber + " on this system";
    plan.iconBySymbol = options.iconBySymbol || stored.iconBySymbol;
    // A stored split never meets standard output: its refusal is for the option given.
    plan.split = options.split || (stored.split && !plan.toStandardOutput);
    plan.pointKinds = options.pointsGiven ? options.pointKinds : stored.pointKinds;
    // Listing the map needs it loaded even when icons don't come by symbol; otherwise an
    // --icon-map file is not even opened.
    if ((plan.iconBySymbol || options.listIconMap) && !LoadIconMap(options.iconMap, plan.iconMap, problem))
        return problem;
    if (files.empty()) {
        // The file comes later (a screen or a dialog chooses it): --output is its output as given.
        plan.outputs.assign(1, options.output);
        return std::string();
    }
    // These pointers borrow the strings in files, which must stay unchanged until PlanOutputs
    // returns.
    std::vector<const char*> names;
    names.reserve(files.size());
    for (const std::string& file : files) names.push_back(file.c_str());
    return PlanOutputs(names, choices, plan.outputs);
}

bool TakeRunSettings(const CommandOptions& options, const CommandPlan& plan)
{
    for (int k = 0; k < kTemplateCount; ++k) {
        if (options.templateGiven[k]) SetTemplateText(k, options.templates[k].c_str());
    }
    // Taken from the plan, not the options, so choices that were already stored stay on when
    // others are saved.
    if (options.save) SetTextChoices(plan.iconBySymbol, plan.deviceText, plan.codePageNumber.c_str());
    if (options.iconGiven) IconNumber = options.icon;
    // A dry run writes nothing, settings included.
    return !options.save || options.dryRun || SaveSettings();
}
