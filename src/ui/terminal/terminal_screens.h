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
// The main screen's end codes, those of the main dialog: a file was chosen, or it was left.
enum : int { kMainScreenChoseFile = 1013, kMainScreenLeft = 2 };
int RunMainScreen(TerminalIo& io);
// The parameters screen once: 1 after OK (stored), 2 after Cancel, 1017 for "Use Defaults".
int RunParametersScreen(TerminalIo& io);
