// zendro-create for POSIX systems (Linux): the conversion from a terminal and from scripts.
//
//   zendro-create [options] FILE.gpx...
//   zendro-create --merge -o ALL.zdr [options] FILE.gpx...
//   zendro-create -o OUT.zdr -          (standard input; -o - writes to standard output)
//   zendro-create                       (on a terminal: the main screen)
//
// Exit status: 0 when every output file was written, 1 when one was not, 2 for a usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/command_options.h"
#include "app/command_plan.h"
#include "app/conversion_run.h"
#include "app/conversion_settings.h"
#include "app/parameters_form.h"
#include "model/coordinates.h"
#include "gpx/collection/icon_symbols.h"
#include "gpx/collection/waypoint_collection.h"
#include "platform/platform.h"
#include "platform/whole_file.h"
#include "support/text_utils.h"
#include "ui/terminal/line_editor.h"
#include "ui/terminal/terminal_messages.h"
#include "ui/terminal/terminal_screens.h"

namespace {

enum : int { kExitWritten = 0, kExitNotWritten = 1, kExitUsage = 2 };

const char kUsageHead[] =
    "Usage: zendro-create [OPTION]... FILE.gpx...\n"
    "Converts the waypoints of each GPX file into a .zdr file beside it, named after it.\n"
    "A FILE of - is standard input (with --output).\n"
    "Without a .gpx file, on a terminal, it shows screens to choose the file and to\n"
    "change the text templates and the icon number.\n"
    "\n";
const char kUsageTail[] =
    "\n"
    "The five text templates and the icon number are kept per user in\n"
    "${XDG_CONFIG_HOME:-$HOME/.config}/QuorviaSoft/gpxtozendro/.\n"
    "Exit status: 0 when every file was written, 1 when one was not, 2 for a usage error.\n";

// The problem and where to read more, as GNU tools say it; the whole help would bury the problem.
int UsageError(const std::string& problem)
{
    // A problem of several lines (an icon map's bad lines) is told a line each.
    for (size_t at = 0; at <= problem.size();) {
        size_t end = problem.find('\n', at);
        if (end == std::string::npos) end = problem.size();
        std::fprintf(stderr, "zendro-create: %s\n", ShownOnTerminal(problem.substr(at, end - at)).c_str());
        at = end + 1;
    }
    std::fputs("Try 'zendro-create --help'.\n", stderr);
    return kExitUsage;
}

// The main screen, for a command line without a .gpx file on a terminal; false when it was left.
bool ChooseFileOnScreen()
{
    // The main screen proposes the last input file, as the main dialog does.
    ReadSetting("Input", InputPath);
    const char* term = std::getenv("TERM");
    bool colour = std::getenv("NO_COLOR") == nullptr && term != nullptr && std::strcmp(term, "dumb") != 0;
    TerminalIo io{std::cin, std::cout, colour, TerminalLineEditor()};
    return RunMainScreen(io) == kMainChoseFile;
}

bool OnTerminal() { return IsTerminalFile(StandardInputFile()) && IsTerminalFile(StandardOutputFile()); }

// The files to convert, as the command line names them; a problem for a name that is no GPX file's.
// One file that is not a .gpx file is no file to the program, as on Windows: on a terminal the
// main screen chooses one instead.
std::string FilesToConvert(const CommandOptions& options, std::vector<std::string>& files)
{
    files = options.files;
    for (const std::string& file : files) {
        if (files.size() > 1 && !NamesStandardStream(file.c_str()) && !NamesGpxFile(file.c_str())) {
            return "the file name must end in \".gpx\": " + file;
        }
    }
    if (files.size() == 1 && !NamesStandardStream(files[0].c_str()) && !NamesGpxFile(files[0].c_str())) {
        if (!OnTerminal()) return "the file name must end in \".gpx\": " + files[0];
        files.clear();
    }
    return std::string();
}

// Converts the files as planned, each as a run of its own or all into one; the exit status.
int ConvertFiles(const CommandOptions& options, const CommandPlan& plan, const std::vector<std::string>& files)
{
    SetStandardOutputForData(plan.toStandardOutput);
    // No run of the command writes what another has written or is still to read.
    CommandOutputs command;
    for (const std::string& file : files) {
        if (!NamesStandardStream(file.c_str())) command.inputs.push_back(file);
    }
    ConversionChoices choices;
    choices.templates = &FieldTemplates;
    choices.icon = IconNumber;
    choices.dryRun = options.dryRun;
    choices.replaceWithoutAsking = options.yes;
    choices.iconSymbols = plan.iconBySymbol ? &plan.iconMap : nullptr;
    choices.deviceCodePage = plan.deviceText ? plan.codePage.c_str() : nullptr;
    choices.pointKinds = plan.pointKinds;
    choices.split = plan.split;
    choices.selection = options.selection;
    choices.threads = options.threads > 0 ? options.threads : DefaultWalkThreads();
    choices.title = options.titleGiven ? options.title.c_str() : nullptr;
    choices.command = &command;
    choices.reporter = &TerminalReporter();
    // Messages name each file as given; the store keeps where it is, to be found from anywhere.
    std::vector<std::string> stored;
    stored.reserve(files.size());
    for (const std::string& file : files) stored.push_back(AbsolutePathOf(file.c_str()));
    std::vector<std::vector<ConversionInput>> runs;
    std::vector<std::string> outputs;
    if (options.merge && files.size() > 1) {
        runs.emplace_back();
        for (size_t i = 0; i < files.size(); ++i) runs.back().push_back({files[i].c_str(), stored[i].c_str()});
        outputs.push_back(plan.outputs[0]);
    } else {
        for (size_t i = 0; i < files.size(); ++i) runs.push_back({{files[i].c_str(), stored[i].c_str()}});
        outputs = plan.outputs;
    }
    // GPX text typed on the terminal: without a word the program would seem to hang.
    for (const std::string& file : files) {
        if (NamesStandardStream(file.c_str()) && IsTerminalFile(StandardInputFile()) && !options.quiet) {
            std::fputs("Reading GPX text from the terminal: end it with Ctrl-D on a line of its own.\n", stderr);
        }
    }
    int status = kExitWritten;
    for (size_t r = 0; r < runs.size(); ++r) {
        choices.outputPath = outputs[r].empty() ? nullptr : outputs[r].c_str();
        const ConversionOutcome outcome = RunConversion(runs[r], choices);
        if (!outcome.converted) {
            status = kExitNotWritten;
            continue;
        }
        if (!options.open || options.dryRun) continue;
        for (const WrittenFile& file : outcome.written) {
            TellShellFailure(file.path.c_str(),
                             OpenWithShell(file.path.c_str(), DirectoryPart(TextString(file.path.c_str())).Text()));
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    CommandOptions options;
    std::string problem;
    if (!ParseCommandOptions(std::vector<std::string>(argv + 1, argv + argc), options, problem))
        return UsageError(problem);
    if (options.help) {
        std::fputs((kUsageHead + OptionsHelp() + kUsageTail).c_str(), stdout);
        return kExitWritten;
    }
    if (options.version) {
        std::printf("zendro-create %s\n", ZENDRO_VERSION);
        return kExitWritten;
    }
    InstallTerminalMessages();
    IgnoreFileSizeSignal();
    SetQuietTerminal(options.quiet);
    // The stored choices of how icons and texts are made hold unless the command line turns them on.
    LoadSettings();
    std::vector<std::string> files;
    problem = FilesToConvert(options, files);
    if (!problem.empty()) return UsageError(problem);
    CommandPlan plan;
    problem = PlanCommand(options, files, StoredChoices{IconBySymbol, DeviceText, DeviceCodePage}, plan);
    if (!problem.empty()) return UsageError(problem);
    if (plan.toStandardOutput && !options.dryRun && IsTerminalFile(StandardOutputFile())) {
        return UsageError("a database is not written to a terminal: redirect standard output or give a file");
    }
    if (options.listIconMap) {
        for (const auto& entry : plan.iconMap.entries) std::printf("%s = %d\n", entry.first.c_str(), entry.second);
        return kExitWritten;
    }
    if (!TakeRunSettings(options, plan)) {
        ShowSystemError(SettingsStoreName().Text());
        return kExitNotWritten;
    }
    if (files.empty()) {
        if (options.save && options.files.empty()) return kExitWritten;  // only the settings were asked for
        if (!OnTerminal()) return UsageError("no GPX file given");
        if (!ChooseFileOnScreen()) return kExitNotWritten;
        files.push_back(InputPath.Text());
    }
    return ConvertFiles(options, plan, files);
}
