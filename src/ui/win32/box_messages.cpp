#include "ui/win32/box_messages.h"

#include <string>

#include "app/conversion_run.h"
#include "support/text_string.h"

namespace {

bool quietBoxes = false;

// "Line L, column C: reason" under the text; a reason about the whole file (what a file without
// waypoints holds) stands alone, as a sentence.
void RefusalWithReasonBelow(const char* text, int64_t line, int64_t column, const char* reason)
{
    std::string where = line > 0 ? "\n\nLine " + std::to_string(line) + ", column " + std::to_string(column) + ": "
                                 : std::string("\n\n");
    if (line <= 0 && reason[0] >= 'a' && reason[0] <= 'z') {
        where += static_cast<char>(reason[0] - 'a' + 'A');
        ++reason;
    }
    TextString message(text);
    message.Append(where.c_str()).Append(reason);
    ShowMessageBox(message.Text(), kProgramCaption, kBoxInformation);
}

// What a run tells, each in a box: the details and notes meant for a terminal stay left out, since
// a program started from the desktop has no terminal to write them to. Quiet leaves out all but
// the failures.
void ReportInBoxes(const RunReport& report)
{
    switch (report.kind) {
    case RunReport::kWarning:
        if (!quietBoxes) ShowMessageBox(report.text, kProgramCaption, kBoxInformation);
        return;
    case RunReport::kDetail: return;
    case RunReport::kRefusal: RefusalWithReasonBelow(report.text, report.line, report.column, report.reason); return;
    case RunReport::kFileFailure: ShowSystemErrorBox(SystemErrorText(report.code).Text(), report.path); return;
    case RunReport::kRunFailure: ShowMessageBox(report.text, kProgramCaption, kBoxInformation); return;
    case RunReport::kWritten:
        if (!quietBoxes) ShowMessageBox(report.text, kProgramCaption, kBoxOk);
        return;
    }
}

int AskInABox(const char* question, int answered)
{
    return answered != 0 ? answered : ShowMessageBox(question, kProgramCaption, kBoxYesNo);
}

const RunReporter kBoxReporter = {ReportInBoxes, AskInABox};

}  // namespace

const RunReporter& BoxReporter() { return kBoxReporter; }

void SetQuietBoxes(bool quiet) { quietBoxes = quiet; }

void TellShellFailure(const char* file, const ShellOutcome& outcome)
{
    if (outcome.kind == ShellOutcome::kOpened) return;
    // The file is written; only the hand-over failed.
    TextString message("The file could not be opened: ");
    message.Append(file).Append("\n\n").Append(SystemErrorText(outcome.code));
    ShowMessageBox(message.Text(), kProgramCaption, kBoxInformation);
}
