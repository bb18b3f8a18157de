// zendro-create.exe: the Windows desktop program.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/conversion_run.h"
#include "app/conversion_settings.h"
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

// What the command line asks besides the files: the same options as the command-line program's
// for icons and texts. False, with the problem, for one it does not know.
struct WindowsOptions {
    std::vector<std::string> files;
    bool iconBySymbol = false, deviceText = false;
    std::string iconMap, codePage;
    std::string output;  // -o: the output file, or with several files a folder for them all
    bool merge = false, split = false;
    uint8_t pointKinds = kWaypointElements;
};

bool ReadOptions(const std::vector<std::string>& arguments, WindowsOptions& options, std::string& problem)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i], value;
        const bool hasValue = argument.compare(0, 2, "--") == 0 && argument.find('=') != std::string::npos;
        if (hasValue) {
            value = argument.substr(argument.find('=') + 1);
            argument.resize(argument.find('='));
        }
        auto takeValue = [&]() {
            if (hasValue) return true;
            if (i + 1 >= arguments.size()) {
                problem = argument + " needs a value";
                return false;
            }
            value = arguments[++i];
            return true;
        };
        if (argument == "--icon-by-sym") {
            options.iconBySymbol = true;
        } else if (argument == "--device-text") {
            options.deviceText = true;
        } else if (argument == "--icon-map") {
            if (!takeValue()) return false;
            options.iconMap = value;
            options.iconBySymbol = true;
        } else if (argument == "--codepage") {
            if (!takeValue()) return false;
            options.codePage = value;
            options.deviceText = true;
        } else if (argument == "--points") {
            if (!takeValue()) return false;
            if (!ReadPointKinds(value.c_str(), &options.pointKinds)) {
                problem = "--points takes wpt, rtept and trkpt, comma-separated, not " + value;
                return false;
            }
        } else if (argument == "--merge") {
            options.merge = true;
        } else if (argument == "--split") {
            options.split = true;
        } else if (argument == "-o" || argument == "--output") {
            if (!takeValue()) return false;
            if (value.empty()) {
                problem = argument + " needs a path, not an empty text";
                return false;
            }
            options.output = value;
        } else if (argument == kStandardStreamPath) {
            options.files.push_back(argument);
        } else if (argument.compare(0, 2, "--") == 0) {
            problem = "unknown option " + argument;
            return false;
        } else if (NamesGpxFileInAnyCase(argument.c_str())) {
            options.files.push_back(argument);
        }
    }
    return true;
}

// What the options ask of the outputs, checked before anything runs: the output of each file in
// outputs, or false with the problem.
bool CheckOutputs(const WindowsOptions& options, std::vector<std::string>& outputs, std::string& problem)
{
    OutputChoices choices;
    choices.files = options.files.size();
    for (const std::string& file : options.files) choices.standardInputs += file == kStandardStreamPath ? 1 : 0;
    choices.output = options.output.empty() ? nullptr : options.output.c_str();
    choices.merge = options.merge;
    choices.split = options.split;
    const bool toStandardOutput = options.output == kStandardStreamPath;
    problem = StandardStreamProblem(choices);
    if (problem.empty() && toStandardOutput && (StandardOutputFile() == kNoFile || IsTerminalFile(StandardOutputFile()))) {
        problem = "a database is not written to a console or to no standard output at all: redirect it, or give a file";
    }
    if (problem.empty()) {
        std::vector<const char*> files;
        for (const std::string& file : options.files) files.push_back(file.c_str());
        problem = PlanOutputs(files, choices, outputs);
    }
    // A box's text begins as a sentence does.
    if (!problem.empty() && problem[0] >= 'a' && problem[0] <= 'z') problem[0] = static_cast<char>(problem[0] - 'a' + 'A');
    return problem.empty();
}

// The icon map in use: the user's file, or the built-in one; false with the problem.
bool LoadIconMap(const std::string& path, IconSymbolTable& table, std::string& problem)
{
    std::string text = kBuiltInIconSymbols;
    if (!path.empty()) {
        int32_t size = 0;
        char* bytes = ReadWholeFile(path.c_str(), &size, 0);
        if (bytes == nullptr) return false;  // the system's words are shown already
        text.assign(bytes, static_cast<size_t>(size));
        std::free(bytes);
    }
    std::vector<std::string> problems;
    if (ReadIconSymbolTable(text, table, problems)) return true;
    problem = (path.empty() ? std::string("the built-in icon map") : path) + ", line";
    for (size_t i = 0; i < problems.size(); ++i) problem += (i > 0 ? "\n" : " ") + problems[i];
    return false;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    ProgramInstance = instance;
    InstallBoxMessages();
    ReleaseRecords(WaypointTable);
    InitCommonControls();  // makes the up-down control that the parameters dialog uses available
    RegisterPreviewClass();
    LoadSettings();
    // Every argument that names a .gpx file (in any case, as Windows names are) is converted, each
    // as a run of its own: a file or several dropped on the program, or one from a shortcut.
    WindowsOptions options;
    std::string problem;
    if (!ReadOptions(CommandLineArguments(), options, problem)) {
        ShowInfoMessage(problem.c_str());
        return 2;
    }
    std::vector<std::string>& files = options.files;
    std::vector<std::string> outputs;
    if (!CheckOutputs(options, outputs, problem)) {
        ShowInfoMessage(problem.c_str());
        return 2;
    }
    if (files.empty()) {
        ReadSetting("Input", InputPath);
        if (ShowMainDialog() != kMainChoseFile) return 0;
        files.push_back(InputPath.Text());
        outputs.assign(1, options.output);
    }
    // The options on the command line, else what the parameters dialog stored.
    IconSymbolTable iconMap;
    const bool bySymbol = options.iconBySymbol || IconBySymbol;
    if (bySymbol && !LoadIconMap(options.iconMap, iconMap, problem)) {
        if (!problem.empty()) ShowInfoMessage(problem.c_str());
        return 2;
    }
    const std::string codePage = "CP" + (!options.codePage.empty() ? options.codePage : std::to_string(DeviceCodePage));
    const bool deviceText = options.deviceText || DeviceText;
    if (deviceText) {
        DeviceTextConverter* probe = OpenDeviceTextConverter("UTF-8", codePage.c_str());
        if (probe == nullptr) {
            ShowInfoMessage(("No converter to code page " + codePage.substr(2) + " on this system").c_str());
            return 2;
        }
        CloseDeviceTextConverter(probe);
    }
    std::vector<std::string> written;
    ConversionChoices choices;
    choices.iconSymbols = bySymbol ? &iconMap : nullptr;
    choices.deviceCodePage = deviceText ? codePage.c_str() : nullptr;
    choices.pointKinds = options.pointKinds;
    choices.split = options.split;
    choices.written = &written;
    // No run of the command writes what another has written or is still to read.
    CommandOutputs command;
    for (const std::string& file : files) {
        if (!NamesStandardStream(file.c_str())) command.inputs.push_back(file);
    }
    choices.command = &command;
    if (options.merge && files.size() > 1) {
        std::vector<ConversionInput> inputs;
        for (const std::string& file : files) inputs.push_back({file.c_str(), nullptr});
        choices.outputPath = options.output.c_str();
        RunMergedConversion(inputs, choices);
    } else {
        for (size_t i = 0; i < files.size(); ++i) {
            InputPath.Assign(files[i].c_str());
            choices.outputPath = outputs[i].empty() ? nullptr : outputs[i].c_str();
            RunConversion(choices);
        }
    }
    // Each written file goes to the program that shows it, as a double-click would take it there.
    for (const std::string& file : written) {
        if (NamesStandardStream(file.c_str())) continue;
        TellShellFailure(file.c_str(), OpenWithShell(file.c_str(), DirectoryPart(TextString(file.c_str())).Text()));
    }
    return 0;
}
