// The terminal counterparts of the two dialogs, over plain streams.
#pragma once

#include <istream>
#include <ostream>

#include "app/parameters_form.h"

#include <string>

// What a prompt asks of the line editor besides its text.
struct LineRequest {
    const char* prompt;
    const char* history;    // the prompt's own history ("menu", "gpx", "template 2"): Up brings back its entries only
    bool gpxPaths = false;  // Tab completes file names: folders and GPX files
    const char* initial = nullptr;  // the line starts with this text, to be edited (null: empty)
};

// A line editor for the prompts (line_editor.h makes one from the system's library): reads a
// line after its prompt, false at the end of the input. Esc then Enter gives the line "\x1b":
// back a screen.
struct LineEditor {
    bool (*read)(const LineRequest& request, std::string& line, void* context);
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
