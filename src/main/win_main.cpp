// zendro-create.exe: the Windows desktop program.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/conversion_run.h"
#include "app/command_options.h"
#include "app/command_plan.h"
#include "app/conversion_settings.h"
#include "app/parameters_form.h"
#include "gpx/collection/icon_symbols.h"
#include "gpx/collection/waypoint_collection.h"
#include "platform/platform.h"
#include "platform/whole_file.h"
#include "support/text_utils.h"
#include "ui/win32/box_messages.h"
#include "ui/win32/icon_preview.h"
#include "ui/win32/main_dialog.h"

namespace {

// The arguments as Windows itself parses the command line (quotes removed, one argument per file
// that Explorer hands over), each in the program's code page, UTF-8 where the manifest has it.
std::vector<std::string> CommandLineArguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return arguments;
    for (int i = 1; i < count; ++i) {
        int bytes = WideCharToMultiByte(CP_ACP, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        if (bytes <= 0) continue;
        std::string argument(static_cast<size_t>(bytes), '\0');
        WideCharToMultiByte(CP_ACP, 0, wide[i], -1, &argument[0], bytes, nullptr, nullptr);
        argument.resize(static_cast<size_t>(bytes - 1));
        arguments.push_back(argument);
    }
    LocalFree(wide);
    return arguments;
}

// The files the command line names: those whose text after the last '.' is "gpx" in any case, as
// Windows compares names, and "-" for standard input. Other arguments (one with a trailing blank,
// say) name none: a box says so, and the main dialog opens when none is left.
std::vector<std::string> GpxFiles(const CommandOptions& options)
{
    std::vector<std::string> files, others;
    for (const std::string& file : options.files) {
        (NamesStandardStream(file.c_str()) || NamesGpxFile(file.c_str()) ? files : others).push_back(file);
    }
    if (!others.empty()) {
        std::string text = others.size() == 1 ? "Not a GPX file: " + others[0] : std::string("Not GPX files:");
        if (others.size() > 1) {
            for (const std::string& other : others) text += "\n" + other;
        }
        text += "\n\nOnly files whose names end in .gpx are converted.";
        ShowMessageBox(text.c_str(), kProgramCaption, kBoxWarning);
    }
    return files;
}

// Whether a program on this computer opens .zdr files, as a double-click would find it.
bool HasProgramForDatabases()
{
    char found[MAX_PATH * 4];
    DWORD size = sizeof found;
    return SUCCEEDED(AssocQueryStringA(ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_EXECUTABLE, ".zdr", "open", found, &size));
}

// The written files to the program that shows them, as a double-click would take them there; the
// parts of a split as their folder, once.
void HandOver(const std::vector<std::string>& written, bool split)
{
    if (split && !written.empty()) {
        OutputPath.Assign(written[0].c_str());
        // Without its last backslash, which would escape the quote around it on the command line
        // of the program that opens folders; a drive's root keeps it ("C:\\").
        std::string folder = DirectoryPart(OutputPath).Text();
        if (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
        TellShellFailure(folder.c_str(), OpenWithShell(folder.c_str(), folder.c_str()));
        return;
    }
    for (const std::string& file : written) {
        OutputPath.Assign(file.c_str());
        TellShellFailure(file.c_str(), OpenWithShell(OutputPath.Text(), DirectoryPart(OutputPath).Text()));
    }
}

const char kUsageHead[] =
    "Usage: zendro-create.exe [OPTION]... FILE.gpx...\n"
    "Converts the waypoints of each GPX file into a .zdr file beside it, named after it.\n"
    "Without a .gpx file, the main dialog opens.\n\n";

// The choices the parameters dialog stored, as they stand now.
StoredChoices StoredSoFar()
{
    StoredChoices stored{IconBySymbol, DeviceText, DeviceCodePage};
    stored.split = SplitWhenNeeded;
    stored.pointKinds = PointKinds;
    return stored;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    ProgramInstance = instance;
    InitCommonControls();  // makes the up-down control that the parameters dialog uses available
    RegisterPreviewClass();
    LoadSettings();
    // Every argument that names a .gpx file (in any case, as Windows names are) is converted, each
    // as a run of its own: a file or several dropped on the program, or one from a shortcut.
    CommandOptions options;
    std::string problem;
    if (!ParseCommandOptions(CommandLineArguments(), options, problem)) {
        ShowMessageBox(AsSentence(problem).c_str(), kProgramCaption, kBoxError);
        return 2;
    }
    if (options.help || options.version) {
        const std::string text = options.help ? kUsageHead + OptionsHelp()
                                              : std::string("Zendro Create ") + ZENDRO_VERSION;
        ShowMessageBox(text.c_str(), kProgramCaption, kBoxInformation);
        return 0;
    }
    SetQuietBoxes(options.quiet);
    std::vector<std::string> files = GpxFiles(options);
    CommandPlan plan;
    problem = PlanCommand(options, files, StoredSoFar(), plan);
    if (problem.empty() && plan.toStandardOutput && !options.dryRun &&
        (StandardOutputFile() == kNoFile || IsTerminalFile(StandardOutputFile()))) {
        problem = "a database is not written to a console or to no standard output at all: redirect it, or give a file";
    }
    if (!problem.empty()) {
        ShowMessageBox(AsSentence(problem).c_str(), kProgramCaption, kBoxError);
        return 2;
    }
    if (options.listIconMap) {
        std::string text;
        for (const auto& entry : plan.iconMap.entries)
            text += entry.first + " = " + std::to_string(entry.second) + "\n";
        ShowMessageBox(text.c_str(), kProgramCaption, kBoxInformation);
        return 0;
    }
    if (!TakeRunSettings(options, plan)) {
        const std::string text = std::string("The settings were not stored: ") + SettingsStoreName().Text() + "\n\n" +
                                 SystemErrorText(LastSystemError()).Text();
        ShowMessageBox(text.c_str(), kProgramCaption, kBoxError);
        return 1;
    }
    if (files.empty()) {
        if (options.save && options.files.empty()) return 0;  // only the settings were asked for
        ReadSetting("Input", InputPath);
        if (ShowMainDialog() != kMainChoseFile) return 0;
        files.push_back(InputPath.Text());
        // The parameters dialog may have changed the stored choices: the plan is made again.
        plan = CommandPlan();
        problem = PlanCommand(options, files, StoredSoFar(), plan);
        if (!problem.empty()) {
            ShowMessageBox(AsSentence(problem).c_str(), kProgramCaption, kBoxError);
            return 2;
        }
    }
    ConversionChoices choices;
    choices.templates = &FieldTemplates;
    choices.icon = IconNumber;
    choices.iconSymbols = plan.iconBySymbol ? &plan.iconMap : nullptr;
    choices.deviceCodePage = plan.deviceText ? plan.codePage.c_str() : nullptr;
    choices.pointKinds = plan.pointKinds;
    choices.split = plan.split;
    choices.selection = options.selection;
    choices.threads = options.threads > 0 ? options.threads : DefaultWalkThreads();
    choices.title = options.titleGiven ? options.title.c_str() : nullptr;
    choices.dryRun = options.dryRun;
    choices.replaceWithoutAsking = options.yes;
    choices.reporter = &BoxReporter();
    // No run of the command writes what another has written or is still to read.
    CommandOutputs command;
    for (const std::string& file : files) {
        if (!NamesStandardStream(file.c_str())) command.inputs.push_back(file);
    }
    choices.command = &command;
    std::vector<std::vector<ConversionInput>> runs;
    std::vector<std::string> outputs;
    if (options.merge && files.size() > 1) {
        runs.emplace_back();
        for (const std::string& file : files) runs.back().push_back({file.c_str(), nullptr});
        outputs.push_back(plan.outputs[0]);
    } else {
        for (const std::string& file : files) runs.push_back({{file.c_str(), nullptr}});
        outputs = plan.outputs;
    }
    // Without a program for .zdr files the success box says so, and nothing is handed over.
    const bool handOver = !options.dryRun && !plan.toStandardOutput && HasProgramForDatabases();
    SetNoOpenProgram(!options.dryRun && !plan.toStandardOutput && !handOver);
    // Several files dropped at once: one box for them all at the end.
    if (runs.size() > 1) BeginBoxSummary();
    std::vector<std::vector<std::string>> written;
    for (size_t r = 0; r < runs.size(); ++r) {
        choices.outputPath = outputs[r].empty() ? nullptr : outputs[r].c_str();
        if (runs.size() > 1) BeginSummaryFile(runs[r][0].path);
        const ConversionOutcome outcome = RunConversion(runs[r], choices);
        if (runs.size() > 1) EndSummaryFile(outcome.converted);
        written.emplace_back();
        for (const WrittenFile& file : outcome.written) written.back().push_back(file.path);
    }
    if (runs.size() > 1) EndBoxSummary();
    if (handOver) {
        for (const std::vector<std::string>& ofRun : written) HandOver(ofRun, ofRun.size() > 1);
    }
    return 0;  // the outcome was told in the boxes
}
