#include "ui/win32/box_messages.h"

#include <string>

#include "app/conversion_run.h"
#include "support/text_string.h"

namespace {

bool quietBoxes = false;
int (*boxBeneath)(const char* text, const char* caption, uint32_t style) = nullptr;

// A success is a plain box; quiet leaves it out.
int QuietOrShown(const char* text, const char* caption, uint32_t style)
{
    if (quietBoxes && (style & (kBoxYesNo | kBoxInformation)) == 0) return kAnswerOk;
    return boxBeneath(text, caption, style);
}

void WarningUnlessQuiet(const char* text, const char* caption, const char*)
{
    if (!quietBoxes) ShowMessageBox(text, caption, kBoxInformation);
}

// "Line L, column C: reason" under the text; a reason about the whole file (what a file without
// waypoints holds) stands alone, as a sentence.
void RefusalWithReasonBelow(const char* text, const char* caption, const char* path, int64_t line, int64_t column,
                            const char* reason)
{
    (void)path;  // the box's first line names the file already
    std::string where = line > 0 ? "\n\nLine " + std::to_string(line) + ", column " + std::to_string(column) + ": "
                                 : std::string("\n\n");
    if (line <= 0 && reason[0] >= 'a' && reason[0] <= 'z') {
        where += static_cast<char>(reason[0] - 'a' + 'A');
        ++reason;
    }
    TextString message(text);
    message.Append(where.c_str()).Append(reason);
    ShowMessageBox(message.Text(), caption, kBoxInformation);
}

}  // namespace

void InstallBoxMessages()
{
    PlatformServices boxes = InstalledServices();
    // The system's own forms already leave out details and notes, and take a known answer as it is.
    boxes.refusalWithReason = RefusalWithReasonBelow;
    boxBeneath = boxes.messageBox;
    boxes.messageBox = QuietOrShown;
    boxes.messageWithNote = WarningUnlessQuiet;
    InstallServices(boxes);
}

void SetQuietBoxes(bool quiet) { quietBoxes = quiet; }

void TellShellFailure(const char* file, const ShellOutcome& outcome)
{
    if (outcome.kind == ShellOutcome::kOpened) return;
    // The file is written; only the hand-over failed.
    TextString message("The file could not be opened: ");
    message.Append(file).Append("\n\n").Append(SystemErrorText(outcome.code));
    ShowMessageBox(message.Text(), kProgramCaption, kBoxInformation);
}
