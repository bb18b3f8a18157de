// A text line as the device shows it, made from a filled template: its references decoded, its
// blanks gathered, cut to the field.
#pragma once

#include <cstddef>
#include <string>

#include "support/text_view.h"

// From the file's text to the device's code page, through the system's converter.
struct TextConversion {
    // A child's text, from the file's encoding into the code page, appended to out: each '|'
    // becomes a blank first, and a character whose bytes in the code page would hold a '|' (the
    // separator of the point's lines) becomes '?', as does one the code page lacks. References
    // stay as written: they are decoded once the templates are filled, so that a decoded '<' is
    // never read as markup.
    void (*convert)(const char* begin, const char* end, std::string& out, void* context);
    // One character into the code page, appended to out, by the same rules.
    void (*encode)(char32_t character, std::string& out, void* context);
    void* context;
};

// The line from the filled template's pieces, read as one text: every character reference and
// predefined entity decoded (a '|' it names becomes a blank), each run of blanks, tabs, carriage
// returns and line feeds made one blank, blanks trimmed at both ends, cut to width - 1 bytes (and
// trimmed again where it was cut) and NUL-terminated into field. It stops reading once the field
// is full, so a long text costs no more than the part that is shown.
void WriteDeviceLine(const TextView* pieces, size_t count, char* field, size_t width, const TextConversion& conversion);
