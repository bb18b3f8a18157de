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
    // A double-byte code page's lead bytes (DoubleByteLeadBytes), so that no cut splits a
    // character; null for a code page of one byte a character.
    const bool* leadBytes = nullptr;
};

// The lead bytes of the double-byte code pages (932, 936, 949, 950): a table of 256, true where a
// byte begins a character of two. Null for any other code page.
const bool* DoubleByteLeadBytes(int codePage);

// A template's own text, written in UTF-8 as every template is, in the code page: each character
// through conversion.encode ('?' for a byte that is no UTF-8). ASCII stays as it is, so that the
// placeholders and references in it do too.
std::string TemplateTextInCodePage(const std::string& utf8, const TextConversion& conversion);

// The line from the filled template's pieces, read as one text: every character reference and
// predefined entity decoded (a '|' it names becomes a blank), each run of blanks, tabs, carriage
// returns and line feeds made one blank, blanks trimmed at both ends, cut to width - 1 bytes (and
// trimmed again where it was cut, never inside a character of a double-byte code page) and
// NUL-terminated into field. It stops reading once the field is full, so a long text costs no
// more than the part that is shown.
void WriteDeviceLine(const TextView* pieces, size_t count, char* field, size_t width, const TextConversion& conversion);
