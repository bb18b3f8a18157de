// Windows: the real message boxes.
#include <windows.h>

#include "platform/platform.h"

static_assert(kBoxOk == MB_OK && kBoxYesNo == MB_YESNO && kBoxInformation == MB_ICONINFORMATION &&
                  kBoxError == MB_ICONERROR && kBoxQuestion == MB_ICONQUESTION && kBoxWarning == MB_ICONWARNING &&
                  kBoxIcons == MB_ICONMASK,
              "box styles pass through unchanged");
static_assert(kAnswerOk == IDOK && kAnswerYes == IDYES && kAnswerNo == IDNO, "answers pass through unchanged");

// ---- Message boxes -------------------------------------------------------------

int NativeMessageBox(const char* text, const char* caption, uint32_t style)
{
    // Gives 0 when the box cannot be shown, which is neither OK, Yes nor No.
    return MessageBoxA(nullptr, text, caption, style);
}

void SetStandardOutputForData(bool) {}
