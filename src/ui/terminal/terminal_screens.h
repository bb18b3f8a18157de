// The terminal counterparts of the two dialogs, over plain streams.
#pragma once

#include <istream>
#include <ostream>

#include "app/parameters_form.h"

#include <string>

// A line editor for the prompts (line_editor.h makes one from the system's library): reads a
// line after its prompt, false at the end of the input.
struct LineEditor {
    bool (*read)(const char* prompt, std::string& line, void* context);
    void* context;
};

struct TerminalIo {
    std::istream& in;
    std::ostream& out;
    bool colour;                   // draw the icon in colour
    LineEditor* editor = nullptr;  // null: plain reading from in
};

// The main screen: kMainChoseFile when a file was chosen (InputPath then holds its full path),
// kMainLeft when left; the main dialog's end codes.
int RunMainScreen(TerminalIo& io);
// The parameters screen once: 1 after OK (stored), 2 after Cancel, 1017 for "Use Defaults".
int RunParametersScreen(TerminalIo& io);
