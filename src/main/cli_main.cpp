// zendro-create for Linux and macOS: the conversion from a terminal and from scripts.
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
#include <unordered_map>
#include <vector>

#include "app/app_state.h"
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

const char kUsage[] =
    "Usage: zendro-create [OPTION]... FILE.gpx...\n"
    "Converts the waypoints of each GPX file into a .zdr file beside it, named after it.\n"
    "A FILE of - is standard input (with --output).\n"
    "Without a .gpx file, on a terminal, it shows screens to choose the file and to\n"
    "change the text templates and the icon number.\n"
    "\n"
    "  -o, --output PATH    the output file (one input) or an existing folder for them all;\n"
    "                       - writes the database to standard output\n"
    "      --points KINDS   which elements become points: wpt (the default), rtept, trkpt,\n"
    "                       comma-separated\n"
    "      --merge          all inputs into the one file --output names\n"
    "      --split          points no one file holds into NAME-1.zdr, NAME-2.zdr, ...\n"
    "      --category TEXT  the Category template for this run ('|' becomes a blank)\n"
    "      --name TEXT      the Name template for this run\n"
    "      --info1 TEXT     the Additional Info Line 1 template for this run\n"
    "      --info2 TEXT     the Additional Info Line 2 template for this run\n"
    "      --info3 TEXT     the Additional Info Line 3 template for this run\n"
    "      --icon N         the icon number for this run, 1 to 18\n"
    "      --save           keep this run's templates and icon number for later runs\n"
    "      --icon-by-sym    each point's icon from its waypoint's <sym>, through the icon map\n"
    "      --icon-map FILE  the icon map from FILE ('symbol = number' lines; implies --icon-by-sym)\n"
    "      --list-icon-map  show the icon map in use\n"
    "      --device-text    decode references and convert the texts to the device's code page\n"
    "      --codepage N     that code page (with --device-text), Windows-1252 unless given\n"
    "  -n, --dry-run        read and check everything, write nothing, ask nothing\n"
    "  -y, --yes            replace an existing output file without asking\n"
    "  -q, --quiet          tell failures only: no success message, no warnings\n"
    "      --open           hand each written file to the desktop's default program\n"
    "  -h, --help           show this help\n"
    "  -V, --version        show the version\n"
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

// Short options bundled as getopt takes them: "-ny" is "-n -y", "-oPATH" is "-o PATH".
std::vector<std::string> SplitShortOptions(int argc, char** argv)
{
    std::vector<std::string> arguments;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (optionsEnded || argument.size() < 3 || argument[0] != '-' || argument[1] == '-') {
            if (argument == "--") optionsEnded = true;
            arguments.push_back(argument);
            continue;
        }
        for (size_t k = 1; k < argument.size(); ++k) {
            arguments.push_back(std::string("-") + argument[k]);
            if (argument[k] == 'o') {
                // The rest is the value; without a rest the next argument is.
                if (k + 1 < argument.size()) arguments.push_back(argument.substr(k + 1));
                break;
            }
        }
    }
    return arguments;
}

// What the command line asked for.
struct CommandLine {
    std::vector<const char*> files;
    const char* output = nullptr;
    const char* templates[kTemplateCount] = {};
    const char* icon = nullptr;
    const char* iconMap = nullptr;
    const char* codePage = nullptr;  // digits, as given
    bool deviceText = false;
    bool save = false, dryRun = false, open = false, help = false, version = false, quiet = false;
    bool iconBySymbol = false, listIconMap = false;
    bool replaceWithoutAsking = false;
    bool merge = false, split = false;
    uint8_t pointKinds = kWaypointElements;
};

// The template options, in template order.
const char* const kTemplateOptions[kTemplateCount] = {"--category", "--name", "--info1", "--info2", "--info3"};

// Reads the arguments into line; a usage problem in problem. The arguments must outlive line.
bool ParseCommandLine(const std::vector<std::string>& argv, CommandLine& line, std::string& problem)
{
    bool optionsEnded = false;
    const int argc = static_cast<int>(argv.size());
    for (int i = 0; i < argc; ++i) {
        std::string argument = argv[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            line.files.push_back(argv[i].c_str());
            continue;
        }
        // "--name=TEXT" is "--name TEXT".
        const char* value = nullptr;
        size_t equals = argument.find('=');
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = argv[i].c_str() + equals + 1;
            argument.resize(equals);
        }
        auto takeValue = [&]() -> const char* {
            if (value != nullptr) return value;
            if (i + 1 < argc) return argv[++i].c_str();
            problem = argument + " needs a value";
            return nullptr;
        };
        auto noValue = [&]() {
            if (value == nullptr) return true;
            problem = argument + " takes no value";
            return false;
        };
        int templateIndex = -1;
        for (int k = 0; k < kTemplateCount; ++k) {
            if (argument == kTemplateOptions[k]) templateIndex = k;
        }
        if (argument == "--") {
            optionsEnded = true;
        } else if (templateIndex >= 0) {
            if ((line.templates[templateIndex] = takeValue()) == nullptr) return false;
        } else if (argument == "-o" || argument == "--output") {
            if ((line.output = takeValue()) == nullptr) return false;
            if (line.output[0] == '\0') {
                problem = argument + " needs a path, not an empty text";
                return false;
            }
        } else if (argument == "--icon") {
            if ((line.icon = takeValue()) == nullptr) return false;
            // A whole number: "4.9" is no icon number, rather than 4.
            int32_t number = 0;
            if (!ReadWholeNumber(line.icon, kFirstIcon, kLastIcon, &number)) {
                problem = std::string("--icon takes a number from 1 to 18, not ") + line.icon;
                return false;
            }
        } else if (argument == "--icon-map") {
            if ((line.iconMap = takeValue()) == nullptr) return false;
            line.iconBySymbol = true;
        } else if (argument == "--icon-by-sym") {
            if (!noValue()) return false;
            line.iconBySymbol = true;
        } else if (argument == "--list-icon-map") {
            if (!noValue()) return false;
            line.listIconMap = true;
        } else if (argument == "--device-text") {
            if (!noValue()) return false;
            line.deviceText = true;
        } else if (argument == "--codepage") {
            if ((line.codePage = takeValue()) == nullptr) return false;
        } else if (argument == "--points") {
            const char* kinds = takeValue();
            if (kinds == nullptr) return false;
            if (!ReadPointKinds(kinds, &line.pointKinds)) {
                problem = std::string("--points takes wpt, rtept and trkpt, comma-separated, not ") + kinds;
                return false;
            }
        } else if (argument == "--merge") {
            if (!noValue()) return false;
            line.merge = true;
        } else if (argument == "--split") {
            if (!noValue()) return false;
            line.split = true;
        } else if (argument == "--save") {
            if (!noValue()) return false;
            line.save = true;
        } else if (argument == "-n" || argument == "--dry-run") {
            if (!noValue()) return false;
            line.dryRun = true;
        } else if (argument == "-y" || argument == "--yes") {
            if (!noValue()) return false;
            line.replaceWithoutAsking = true;
        } else if (argument == "--open") {
            if (!noValue()) return false;
            line.open = true;
        } else if (argument == "-q" || argument == "--quiet") {
            if (!noValue()) return false;
            line.quiet = true;
        } else if (argument == "-h" || argument == "--help") {
            line.help = true;
        } else if (argument == "-V" || argument == "--version") {
            line.version = true;
        } else {
            problem = "unknown option " + argument;
            return false;
        }
    }
    return true;
}

// The icon map in use: the user's file (a regular file, as GPX inputs are), or the built-in one.
// A usage problem names the file and each bad line.
bool LoadIconMap(const CommandLine& line, IconSymbolTable& table, std::string& problem)
{
    std::string text = kBuiltInIconSymbols;
    if (line.iconMap != nullptr) {
        int32_t size = 0;
        std::unique_ptr<char, void (*)(void*)> bytes(ReadWholeFile(line.iconMap, &size, 1), std::free);
        if (bytes == nullptr && ProbeFile(line.iconMap) != FileState::kEmpty) {
            // Told as the system says it: a FIFO or a folder is "not a regular file".
            problem = std::string(line.iconMap) + ": " + SystemErrorText(LastSystemError()).Text();
            return false;
        }
        text.assign(bytes != nullptr ? bytes.get() : "", static_cast<size_t>(size));
    }
    std::vector<std::string> problems;
    if (ReadIconSymbolTable(text, table, problems)) return true;
    const std::string name = line.iconMap != nullptr ? line.iconMap : "the built-in icon map";
    for (size_t i = 0; i < problems.size(); ++i) problem += (i > 0 ? "\n" : "") + name + ":" + problems[i];
    return false;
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

}  // namespace

int main(int argc, char** argv)
{
    CommandLine line;
    std::string problem;
    const std::vector<std::string> arguments = SplitShortOptions(argc, argv);
    if (!ParseCommandLine(arguments, line, problem)) return UsageError(problem);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return kExitWritten;
    }
    if (line.version) {
        std::printf("zendro-create %s\n", ZENDRO_VERSION);
        return kExitWritten;
    }
    InstallTerminalMessages();
    IgnoreFileSizeSignal();
    SetQuietTerminal(line.quiet);
    // The stored choices of how icons and texts are made hold unless the command line turns them on.
    LoadSettings();
    line.iconBySymbol = line.iconBySymbol || IconBySymbol;
    const bool storedDeviceText = DeviceText;
    int standardInputs = 0;
    for (const char* file : line.files) {
        if (std::strcmp(file, kStandardStreamPath) == 0) {
            ++standardInputs;
        } else if (!NamesGpxFile(file) && line.files.size() > 1) {
            return UsageError(std::string("the file name must end in \".gpx\": ") + file);
        }
    }
    OutputChoices outputChoices;
    outputChoices.files = line.files.size();
    outputChoices.standardInputs = standardInputs;
    outputChoices.output = line.output;
    outputChoices.merge = line.merge;
    outputChoices.split = line.split;
    problem = StandardStreamProblem(outputChoices);
    if (!problem.empty()) return UsageError(problem);
    const bool toStandardOutput = line.output != nullptr && NamesStandardStream(line.output);
    if (toStandardOutput) {
        if (line.open) return UsageError("--open needs a file, and standard output is none");
        if (!line.dryRun && IsTerminalFile(StandardOutputFile())) {
            return UsageError("a database is not written to a terminal: redirect standard output or give a file");
        }
    }
    // The device's code page, known to the system's converter before anything runs.
    if (line.codePage != nullptr && !line.deviceText && !storedDeviceText) {
        return UsageError("--codepage needs --device-text");
    }
    line.deviceText = line.deviceText || storedDeviceText;
    const std::string codePageNumber = line.codePage != nullptr ? line.codePage : std::to_string(DeviceCodePage);
    const std::string codePage = "CP" + codePageNumber;
    if (line.deviceText) {
        DeviceTextConverter* probe = OpenDeviceTextConverter("UTF-8", codePage.c_str());
        if (probe == nullptr) {
            return UsageError("no converter to code page " + codePageNumber + " on this system");
        }
        CloseDeviceTextConverter(probe);
    }
    IconSymbolTable iconMap;
    if ((line.iconBySymbol || line.listIconMap) && !LoadIconMap(line, iconMap, problem)) return UsageError(problem);
    if (line.listIconMap) {
        for (const auto& entry : iconMap.entries) std::printf("%s = %d\n", entry.first.c_str(), entry.second);
        return kExitWritten;
    }
    std::vector<std::string> outputs;
    if (!line.files.empty()) {
        problem = PlanOutputs(line.files, outputChoices, outputs);
        if (!problem.empty()) return UsageError(problem);
    }

    for (int k = 0; k < kTemplateCount; ++k) {
        if (line.templates[k] != nullptr) SetTemplateText(k, line.templates[k]);
    }
    if (line.save) SetTextChoices(line.iconBySymbol, line.deviceText, codePageNumber.c_str());
    if (line.icon != nullptr) IconNumber = ParseScaledDecimal(line.icon, 0);
    // A dry run writes nothing, settings included.
    if (line.save && !line.dryRun && !SaveSettings()) {
        ShowSystemError(SettingsStoreName().Text());
        return kExitNotWritten;
    }

    std::vector<const char*> files = line.files;
    if (files.size() == 1 && !NamesGpxFile(files[0]) && standardInputs == 0) {
        // One file that is not a .gpx file is no file to the program, as on Windows.
        if (!(IsTerminalFile(StandardInputFile()) && IsTerminalFile(StandardOutputFile()))) {
            return UsageError(std::string("the file name must end in \".gpx\": ") + files[0]);
        }
        files.clear();
    }
    if (files.empty()) {
        if (line.save && line.files.empty()) return kExitWritten;  // only the settings were asked for
        if (!(IsTerminalFile(StandardInputFile()) && IsTerminalFile(StandardOutputFile()))) return UsageError("no GPX file given");
        if (!ChooseFileOnScreen()) return kExitNotWritten;
        files.push_back(nullptr);  // the file the screen chose, already in InputPath
        outputs.assign(1, line.output != nullptr ? line.output : "");
    }

    SetStandardOutputForData(toStandardOutput);
    // No run of the command writes what another has written or is still to read.
    CommandOutputs command;
    for (const char* file : files) {
        if (file != nullptr && !NamesStandardStream(file)) command.inputs.push_back(file);
    }
    auto choicesFor = [&](const char* output, std::vector<std::string>* written) {
        ConversionChoices choices;
        choices.outputPath = output;
        choices.dryRun = line.dryRun;
        choices.replaceWithoutAsking = line.replaceWithoutAsking;
        choices.iconSymbols = line.iconBySymbol ? &iconMap : nullptr;
        choices.deviceCodePage = line.deviceText ? codePage.c_str() : nullptr;
        choices.pointKinds = line.pointKinds;
        choices.split = line.split;
        choices.written = written;
        choices.command = &command;
        return choices;
    };
    auto openWritten = [&](const std::vector<std::string>& written) {
        if (!line.open || line.dryRun) return;
        for (const std::string& file : written) {
            TellShellFailure(file.c_str(), OpenWithShell(file.c_str(), DirectoryPart(TextString(file.c_str())).Text()));
        }
    };
    if (line.merge && files.size() > 1) {
        // Messages name each file as given; the store keeps where it is, to be found from anywhere.
        std::vector<std::string> stored;
        for (const char* file : files) stored.push_back(AbsolutePathOf(file));
        std::vector<ConversionInput> inputs;
        for (size_t i = 0; i < files.size(); ++i) inputs.push_back({files[i], stored[i].c_str()});
        std::vector<std::string> written;
        if (RunMergedConversion(inputs, choicesFor(line.output, &written)) == 0) return kExitNotWritten;
        openWritten(written);
        return kExitWritten;
    }

    int status = kExitWritten;
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i] != nullptr) InputPath.Assign(files[i]);
        const std::string stored = AbsolutePathOf(InputPath.Text());
        std::vector<std::string> written;
        ConversionChoices choices = choicesFor(outputs[i].empty() ? nullptr : outputs[i].c_str(), &written);
        choices.storedInput = stored.c_str();
        if (RunConversion(choices) == 0) {
            status = kExitNotWritten;
            continue;
        }
        openWritten(written);
    }
    return status;
}
