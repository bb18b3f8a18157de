#include "ui/terminal/terminal_messages.h"

#include <cstdio>

#include "app/conversion_run.h"
#include "support/text_utils.h"

namespace {

bool quietTerminal = false;

void WriteLocated(const char* path, int64_t line, int64_t column, const char* reason)
{
    WriteShownOnTerminal(path, stderr);
    if (line > 0) std::fprintf(stderr, ":%lld:%lld", static_cast<long long>(line), static_cast<long long>(column));
    std::fputs(": ", stderr);
    WriteShownOnTerminal(reason, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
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

// What a run tells: its texts as the boxes give them (a success on standard output, the rest on
// standard error), a refusal's reason and a warning's details as "PATH:LINE:COLUMN: reason"
// lines, and a warning's note under it. Quiet leaves out all but the failures.
void ReportOnTerminal(const RunReport& report)
{
    switch (report.kind) {
    case RunReport::kWarning:
        if (quietTerminal) return;
        ShowMessageBox(report.text, kProgramCaption, kBoxInformation);
        if (report.note != nullptr) {
            WriteShownOnTerminal(report.note, stderr);
            std::fputc('\n', stderr);
            std::fflush(stderr);
        }
        return;
    case RunReport::kDetail:
        if (!quietTerminal) WriteLocated(report.path, report.line, report.column, report.reason);
        return;
    case RunReport::kRefusal:
        ShowMessageBox(report.text, kProgramCaption, kBoxInformation);
        WriteLocated(report.path, report.line, report.column, report.reason);
        return;
    case RunReport::kFileFailure: ShowSystemErrorBox(SystemErrorText(report.code).Text(), report.path); return;
    case RunReport::kRunFailure: ShowMessageBox(report.text, kProgramCaption, kBoxInformation); return;
    case RunReport::kWritten:
        if (!quietTerminal) ShowMessageBox(report.text, kProgramCaption, kBoxOk);
        return;
    }
}

// A question answered already (--yes) is not asked, nor shown: --yes says the answer itself.
int AskOnTerminal(const char* question, int answered)
{
    return answered != 0 ? answered : ShowMessageBox(question, kProgramCaption, kBoxYesNo);
}

const RunReporter kTerminalReporter = {ReportOnTerminal, AskOnTerminal};

}  // namespace

void InstallTerminalMessages()
{
    PlatformServices terminal = InstalledServices();
    terminal.systemErrorBox = PathThenSystemText;
    InstallServices(terminal);
}

const RunReporter& TerminalReporter() { return kTerminalReporter; }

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
