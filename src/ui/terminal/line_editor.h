// The prompts' line editing on a terminal: arrow keys, history within the run and file-name
// completion (Tab), from the system's editline library where the build found it.
#pragma once

#include "ui/terminal/terminal_screens.h"

// The editor for standard input and output when both are a terminal and the library is there;
// null otherwise, and the screens read plain lines.
LineEditor* TerminalLineEditor();
