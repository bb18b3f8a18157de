#include "ui/terminal/terminal_messages.h"

#include <cstdio>

#include "support/text_utils.h"

namespace {

bool quietTerminal = false;
// The box the terminal's own forms show their texts in: the one in use when they were installed.
int (*boxBeneath)(const char* text, const char* caption, uint32_t style) = nullptr;

void WriteLocated(const char* path, int64_t line, int64_t column, const char* reason)
{
    WriteShownOnTerminal(path, stderr);
    if (line > 0) std::fprintf(stderr, ":%lld:%lld", static_cast<long long>(line), static_cast<long long>(column));
    std::fputs(": ", stderr);
    WriteShownOnTerminal(reason, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// A success is a plain box; quiet leaves it out.
int QuietOrShown(const char* text, const char* caption, uint32_t style)
{
    if (quietTerminal && (style & (kBoxYesNo | kBoxInformation)) == 0) return kAnswerOk;
    return boxBeneath(text, caption, style);
}

// The file's path as a compiler's diagnostic names its file, then the system's text.
void PathThenSystemText(const char* text, const char* caption)
{
    WriteShownOnTerminal(caption, stderr);
    std::fputs(": ", stderr);
    WriteShownOnTerminal(text, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void RefusalThenWhere(const char* text, const char* caption, const char* path, int64_t line, int64_t column,
                      const char* reason)
{
    ShowMessageBox(text, caption, kBoxInformation);
    WriteLocated(path, line, column, reason);
}

void DetailUnlessQuiet(const char* path, int64_t line, int64_t column, const char* reason)
{
    if (!quietTerminal) WriteLocated(path, line, column, reason);
}

void WarningThenNote(const char* text, const char* caption, const char* note)
{
    if (quietTerminal) return;
    ShowMessageBox(text, caption, kBoxInformation);
    if (note == nullptr) return;
    WriteShownOnTerminal(note, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Shown as it would have been typed, so that the log reads as a session would.
int QuestionWithItsAnswer(const char* text, const char*, int answer)
{
    if (quietTerminal) return answer;
    WriteShownOnTerminal(text, stderr);
    std::fprintf(stderr, " [y/N] %s\n", answer == kAnswerYes ? "y" : "n");
    std::fflush(stderr);
    return answer;
}

}  // namespace

void InstallTerminalMessages()
{
    PlatformServices terminal = InstalledServices();
    boxBeneath = terminal.messageBox;
    terminal.messageBox = QuietOrShown;
    terminal.systemErrorBox = PathThenSystemText;
    terminal.refusalWithReason = RefusalThenWhere;
    terminal.locatedDetail = DetailUnlessQuiet;
    terminal.messageWithNote = WarningThenNote;
    terminal.answeredQuestion = QuestionWithItsAnswer;
    InstallServices(terminal);
}

void SetQuietTerminal(bool quiet) { quietTerminal = quiet; }

void TellShellFailure(const char* file, const ShellOutcome& outcome)
{
    if (outcome.kind == ShellOutcome::kOpened) return;
    // Only the terminal is told: the conversion's outcome stays what it was.
    WriteShownOnTerminal(file, stderr);
    std::fputs(": could not be opened: ", stderr);
    switch (outcome.kind) {
    case ShellOutcome::kOpenerNotStarted:
        std::fprintf(stderr, "%s could not be started: %s\n", ShellOpenerName(), SystemErrorText(outcome.code).Text());
        break;
    case ShellOutcome::kOpenerExited:
        std::fprintf(stderr, "%s exited with status %u\n", ShellOpenerName(), static_cast<unsigned>(outcome.code));
        break;
    case ShellOutcome::kOpenerSignalled:
        std::fprintf(stderr, "%s ended by signal %u\n", ShellOpenerName(), static_cast<unsigned>(outcome.code));
        break;
    default: std::fprintf(stderr, "%s\n", SystemErrorText(outcome.code).Text()); break;
    }
    std::fflush(stderr);
}
