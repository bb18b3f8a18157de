// Slow, literal implementations of the scanner, the collection and the template
// filling, written step by step from the rules with owned copies of every inner
// text. The fast implementations must give exactly their results.
#pragma once

#include <string>

#include "gpx/scanner/markup_scanner.h"
#include "nul_terminated.h"
#include "model/waypoint_record.h"
#include "support/string_list.h"

namespace literal {

int32_t CdataSectionLength(const char* p);
int32_t ProcessingInstructionLength(const char* p);
int32_t CommentLength(const char* p);
int32_t DeclarationLength(const char* p);
int ScanNextElement(const char*& cursor, ScannedElement& element);
// What the literal walk reads and fills, as a conversion's context holds it.
struct Target {
    const StringList& templates;
    int32_t icon;
    WaypointTableData& table;
    StringList& missing;
};
// Walks with a copy of every inner text, one call level per nesting level (bounded as the program is).
int CollectWaypoints(const char* text, const Target& target);
// The same for a whole file, NUL bytes and all: a NUL ends the text only when padding follows it.
int CollectWaypointsFromFile(const std::string& bytes, const Target& target);
int ApplyFieldTemplates(WaypointRecord& record, const char* text, const StringList& templates, StringList& missing);
void StripCdataMarkers(TextString& text);

}  // namespace literal
