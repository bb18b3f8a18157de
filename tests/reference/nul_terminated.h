// The reader's functions in the forms of NUL-terminated texts and owned copies, for tests and
// fuzz targets that write their fragments as C strings: thin adapters over the program's own
// functions, which take [begin, end) ranges and views.
#pragma once

#include <cstdint>

#include "gpx/scanner/markup_scanner.h"
#include "support/string_list.h"
#include "support/text_string.h"

// One element as owned texts.
struct ScannedElement {
    TextString elementName;
    StringList attributeNames;
    StringList attributeValues;
    TextString innerText;
};

// ScanNextElement on a NUL-terminated text, into owned texts (a cache of its own for each call).
int ScanNextElement(const char*& cursor, ScannedElement& element);
int32_t CdataSectionLength(const char* p);
int32_t ProcessingInstructionLength(const char* p);
int32_t CommentLength(const char* p);
int32_t DeclarationLength(const char* p);
const char* SkipBlanks(const char* p);
bool IsCharInSet(char c, const char* set);

// Whether text holds a placeholder: then its '<' position, its length through the '>' and its tag.
bool FindPlaceholder(const char* text, int32_t* position, int32_t* length, TextString* tag);
// Removes the markers of every complete CDATA section, keeping the content, in place.
void StripCdataMarkers(TextString& text);
