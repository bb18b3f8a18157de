// The terminal counterparts of the two dialogs, over plain streams.
#pragma once

#include <istream>
#include <ostream>

#include "app/parameters_form.h"

struct TerminalIo {
    std::istream& in;
    std::ostream& out;
    bool colour;  // draw the icon in colour
};

// The main screen: kMainChoseFile when a file was chosen (InputPath then holds its full path),
// kMainLeft when left; the main dialog's end codes.
int RunMainScreen(TerminalIo& io);
// The parameters screen once: 1 after OK (stored), 2 after Cancel, 1017 for "Use Defaults".
int RunParametersScreen(TerminalIo& io);
