// Windows: the real message boxes.
#include <windows.h>

#include <string>

#include "platform/platform.h"

static_assert(kBoxOk == MB_OK && kBoxYesNo == MB_YESNO && kBoxInformation == MB_ICONINFORMATION,
              "box styles pass through unchanged");
static_assert(kAnswerOk == IDOK && kAnswerYes == IDYES && kAnswerNo == IDNO, "answers pass through unchanged");


// ---- Message boxes -------------------------------------------------------------

int NativeMessageBox(const char* text, const char* caption, uint32_t style)
{
    return MessageBoxA(nullptr, text, caption, style);
}

void ShowRefusalWithReason(const char* text, const char* caption, const char* path, int64_t line, int64_t column,
                           const char* reason)
{
    (void)path;  // the box's first line names the file already
    // A reason about the whole file (what a file without waypoints holds) stands alone.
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

void ShowMessageWithTerminalNote(const char* text, const char* caption, const char*)
{
    ShowMessageBox(text, caption, kBoxInformation);
}

void SetQuietTerminal(bool) {}

void SetStandardOutputForData(bool) {}

// The boxes say what matters; details of position are for the terminal.
void ShowLocatedDetail(const char*, int64_t, int64_t, const char*) {}

// The desktop program always asks; a known answer is taken as it is.
int ShowAnsweredQuestion(const char*, const char*, int answer) { return answer; }

void NativeSystemErrorBox(const char* text, const char* caption)
{
    MessageBoxA(nullptr, text, caption, MB_ICONINFORMATION);
}
