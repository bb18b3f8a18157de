// The terminal counterparts of the two dialogs, over plain streams.
#pragma once

#include <istream>
#include <ostream>

struct TerminalIo {
    std::istream& in;
    std::ostream& out;
    bool colour;  // draw the icon in colour
};

// The main screen: 1013 when a file was chosen (InputPath then holds its full path), 2 when left.
int RunMainScreen(TerminalIo& io);
// The parameters screen once: 1 after OK (stored), 2 after Cancel, 1017 for "Use Defaults".
int RunParametersScreen(TerminalIo& io);
