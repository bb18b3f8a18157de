// Linux and macOS: the terminal stands in for the message boxes.
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"
#include "platform/posix_terminal.h"
#include "support/text_utils.h"
// ---- Message boxes -------------------------------------------------------------

namespace {

// The bytes that may start a control in a message (see ControlBytesAt), and NUL, which ends it:
// the runs between them are written whole.
struct ControlStarts {
    bool marks[256];
    constexpr ControlStarts() : marks()
    {
        for (int c = 0; c < 0x20; ++c) marks[c] = c != '\t';
        marks[0x7F] = true;
        marks[0xC2] = true;
    }
};
constexpr ControlStarts kControlStarts;

}  // namespace

// A message can carry text from outside: tags from a file's text, a path. Control bytes in it
// would be acted on by the terminal (moving the cursor, clearing lines, setting the window's
// title), so they are written as \xHH instead: C0 controls other than tab, DEL, and C1 controls
// as UTF-8 encodes them. Written straight to the stream, so that it needs no memory.
void PutShown(const char* text, FILE* stream)
{
    static const char kHex[] = "0123456789abcdef";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* run = p;  // the bytes since the last control, written together
    for (;;) {
        while (!kControlStarts.marks[*p]) ++p;
        if (*p == 0) break;
        int controlBytes = ControlBytesAt(p);
        if (controlBytes == 0) {
            ++p;
            continue;
        }
        std::fwrite(run, 1, static_cast<size_t>(p - run), stream);
        for (int k = 0; k < controlBytes; ++k, ++p) {
            const char escaped[4] = {'\\', 'x', kHex[*p >> 4], kHex[*p & 15]};
            std::fwrite(escaped, 1, sizeof escaped, stream);
        }
        run = p;
    }
    std::fwrite(run, 1, static_cast<size_t>(p - run), stream);
}

namespace {

bool quietTerminal = false;  // failures only: see SetQuietTerminal
bool outputForData = false;  // standard output carries the database: see SetStandardOutputForData

void WriteLocated(const char* path, int64_t line, int64_t column, const char* reason)
{
    PutShown(path, stderr);
    if (line > 0) std::fprintf(stderr, ":%lld:%lld", static_cast<long long>(line), static_cast<long long>(column));
    std::fputs(": ", stderr);
    PutShown(reason, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

void SetQuietTerminal(bool quiet) { quietTerminal = quiet; }

void SetStandardOutputForData(bool forData) { outputForData = forData; }

// Where scripts look for them: what went well ("Created File", a plain box) on standard output,
// what went wrong or needs a look (a box with the information icon) on standard error, and the
// question on the terminal, where the answer is typed.
int NativeMessageBox(const char* text, const char* caption, uint32_t style)
{
    (void)caption;  // every box of ours carries the program's name; a terminal needs no caption
    if ((style & kBoxYesNo) == 0) {
        if ((style & kBoxInformation) == 0) {
            if (quietTerminal) return kAnswerOk;
            FILE* stream = outputForData ? stderr : stdout;
            PutShown(text, stream);
            std::fputc('\n', stream);
            std::fflush(stream);
            return kAnswerOk;
        }
        PutShown(text, stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
        return kAnswerOk;
    }
    std::fflush(stdout);
    PutShown(text, stderr);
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

int ShowAnsweredQuestion(const char* text, const char* caption, int answer)
{
    (void)caption;
    if (quietTerminal) return answer;
    PutShown(text, stderr);
    std::fprintf(stderr, " [y/N] %s\n", answer == kAnswerYes ? "y" : "n");
    std::fflush(stderr);
    return answer;
}

void ShowRefusalWithReason(const char* text, const char* caption, const char* path, int64_t line, int64_t column,
                           const char* reason)
{
    ShowMessageBox(text, caption, kBoxInformation);
    WriteLocated(path, line, column, reason);
}

void ShowLocatedDetail(const char* path, int64_t line, int64_t column, const char* reason)
{
    if (!quietTerminal) WriteLocated(path, line, column, reason);
}

void ShowMessageWithTerminalNote(const char* text, const char* caption, const char* note)
{
    if (quietTerminal) return;
    ShowMessageBox(text, caption, kBoxInformation);
    if (note == nullptr) return;
    PutShown(note, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void NativeSystemErrorBox(const char* text, const char* caption)
{
    PutShown(caption, stderr);
    std::fputs(": ", stderr);
    PutShown(text, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}
