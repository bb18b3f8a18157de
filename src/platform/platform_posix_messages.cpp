// POSIX systems (Linux): the terminal stands in for the message boxes.
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"
#include "support/text_utils.h"
// ---- Message boxes -------------------------------------------------------------

namespace {

bool outputForData = false;  // standard output carries the database: see SetStandardOutputForData

}  // namespace

void SetStandardOutputForData(bool forData) { outputForData = forData; }

// Where scripts look for them: what went well ("Created File", a plain box) on standard output,
// what went wrong or needs a look (a box with the information icon) on standard error, and the
// question on the terminal, where the answer is typed. A message can carry text from outside (a
// file's tags, a path), so controls in it are shown, not obeyed.
int NativeMessageBox(const char* text, const char* caption, uint32_t style)
{
    (void)caption;  // every box of ours carries the program's name; a terminal needs no caption
    if ((style & kBoxYesNo) == 0) {
        FILE* stream = (style & kBoxIcons) == 0 && !outputForData ? stdout : stderr;
        WriteShownOnTerminal(text, stream);
        std::fputc('\n', stream);
        std::fflush(stream);
        return kAnswerOk;
    }
    std::fflush(stdout);
    WriteShownOnTerminal(text, stderr);
    std::fputs(" [y/N] ", stderr);
    if (!isatty(STDIN_FILENO)) {
        std::fputs("n (no terminal to ask)\n", stderr);
        std::fflush(stderr);
        return kAnswerNo;
    }
    std::fflush(stderr);
    char line[64];
    bool yes = std::fgets(line, sizeof line, stdin) != nullptr && (line[0] == 'y' || line[0] == 'Y');
    return yes ? kAnswerYes : kAnswerNo;
}
