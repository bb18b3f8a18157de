// zendro-create for Linux and macOS: the conversion from a terminal.
//
//   zendro-create [--yes] [--open] FILE.gpx
//   zendro-create                       (on a terminal: the main screen)
//
// Exit status: 0 when the output file was written, 1 when it was not, 2 for a usage error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_state.h"
#include "app/conversion_run.h"
#include "app/conversion_settings.h"
#include "platform/platform.h"
#include "support/text_utils.h"
#include "ui/terminal/terminal_screens.h"

#include <iostream>

namespace {

// The help and version options also end with kExitWritten, although they write no file.
enum : int { kExitWritten = 0, kExitNotWritten = 1, kExitUsage = 2 };

const char kUsage[] =
    "Usage: zendro-create [--yes] [--open] FILE.gpx\n"
    "Converts the waypoints of a GPX file into a .zdr file beside it, named after it.\n"
    "Without a .gpx file, on a terminal, it shows screens to choose the file and to\n"
    "change the text templates and the icon number.\n"
    "\n"
    "  -y, --yes      replace an existing output file without asking\n"
    "      --open     hand the written file to the desktop's default program\n"
    "  -h, --help     show this help\n"
    "  -V, --version  show the version\n"
    "\n"
    "The five text templates and the icon number are kept per user in\n"
    "${XDG_CONFIG_HOME:-$HOME/.config}/QuorviaSoft/gpxtozendro/.\n"
    "Exit status: 0 when the file was written, 1 when it was not, 2 for a usage error.\n";

// Returns the status instead of exiting, so main can report and leave in one statement; subject
// may be "" when the problem has no argument to quote.
int UsageError(const char* problem, const char* subject)
{
    std::fprintf(stderr, "zendro-create: %s%s\n\n%s", problem, subject, kUsage);
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv)
{
    bool openAfterwards = false;
    const char* file = nullptr;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // A lone "-" has nothing after the dash, so it counts as a file name; after "--", so does
        // a name such as "-trip.gpx".
        if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
            if (std::strcmp(argument, "--") == 0) {
                optionsEnded = true;
            } else if (std::strcmp(argument, "-y") == 0 || std::strcmp(argument, "--yes") == 0) {
                AnswerYesWithoutAsking = true;
            } else if (std::strcmp(argument, "--open") == 0) {
                openAfterwards = true;
            } else if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
                std::fputs(kUsage, stdout);
                return kExitWritten;
            } else if (std::strcmp(argument, "-V") == 0 || std::strcmp(argument, "--version") == 0) {
                std::printf("zendro-create %s\n", ZENDRO_VERSION);
                return kExitWritten;
            } else {
                return UsageError("unknown option ", argument);
            }
        } else if (file == nullptr) {
            file = argument;
        } else {
            return UsageError("one file at a time; also given: ", argument);
        }
    }

    // Loaded only once the arguments have parsed, so help, version and a bad option return before
    // the stored settings are needed.
    LoadSettings();
    // NamesGpxFile compares the extension with lowercase "gpx" exactly. Any other name, or none,
    // leads to the main screen if both input and output are terminals; otherwise the two usage
    // errors tell a missing name from a wrong one.
    if (file != nullptr && NamesGpxFile(file)) {
        InputPath.Assign(file);
    } else if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        // The main screen proposes the last input file, as the main dialog does.
        ReadSetting("Input", InputPath);
        const char* term = std::getenv("TERM");
        // NO_COLOR turns colour off by being present, even when empty; an unset TERM does the same
        // as "dumb".
        bool colour = std::getenv("NO_COLOR") == nullptr && term != nullptr && std::strcmp(term, "dumb") != 0;
        TerminalIo io{std::cin, std::cout, colour};
        // Any other result ends the program before a conversion starts, with status 1.
        if (RunMainScreen(io) != 1013) return kExitNotWritten;
    } else if (file == nullptr) {
        return UsageError("no GPX file given", "");
    } else {
        return UsageError("the file name must end in \".gpx\": ", file);
    }

    // Takes its input from InputPath, which must be set by now, and returns 0 for a refusal as
    // well as a failed write.
    if (RunConversion() == 0) return kExitNotWritten;
    // Has to follow the conversion, which sets OutputPath: "maps/trip.gpx" gives "maps/trip.zdr".
    // The outcome of opening is not looked at, so the status still reports only the writing.
    if (openAfterwards) OpenWithShell(OutputPath.Text(), DirectoryPart(OutputPath).Text());
    return kExitWritten;
}
