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
#include "gpx/icon_symbols.h"
#include "platform/platform.h"
#include "platform/whole_file.h"
#include "support/text_utils.h"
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
        } else if (argument.compare(0, 2, "--") == 0) {
            problem = "unknown option " + argument;
            return false;
        } else if (NamesGpxFileInAnyCase(argument.c_str())) {
            options.files.push_back(argument);
        }
    }
    return true;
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
    if (files.empty()) {
        ReadSetting("Input", InputPath);
        if (ShowMainDialog() != kMainChoseFile) return 0;
        files.push_back(InputPath.Text());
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
    ConversionChoices choices;
    choices.iconSymbols = bySymbol ? &iconMap : nullptr;
    choices.deviceCodePage = deviceText ? codePage.c_str() : nullptr;
    for (const std::string& file : files) {
        InputPath.Assign(file.c_str());
        if (RunConversion(choices) != 0) OpenWithShell(OutputPath.Text(), DirectoryPart(OutputPath).Text());
    }
    return 0;
}
