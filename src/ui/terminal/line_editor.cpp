#include "ui/terminal/line_editor.h"

#include <cstdlib>

#include "platform/platform.h"

#ifdef ZENDRO_HAVE_EDITLINE
#include <editline/readline.h>
#endif

#ifdef ZENDRO_HAVE_EDITLINE

namespace {

bool ReadEditedLine(const char* prompt, std::string& line, void*)
{
    char* typed = readline(prompt);
    if (typed == nullptr) return false;  // Ctrl-D on an empty line
    line = typed;
    // Each answer can be brought back with the Up key, within this run only.
    if (!line.empty()) add_history(typed);
    std::free(typed);
    return true;
}

}  // namespace

LineEditor* TerminalLineEditor()
{
    static LineEditor editor{ReadEditedLine, nullptr};
    if (!IsTerminalFile(StandardInputFile()) || !IsTerminalFile(StandardOutputFile())) return nullptr;
    static bool started = false;
    if (!started) {
        using_history();
        started = true;
    }
    return &editor;
}

#else

LineEditor* TerminalLineEditor() { return nullptr; }

#endif
