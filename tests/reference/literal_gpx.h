// Slow, literal implementations of the scanner, the collection and the template
// filling, written step by step from the rules with owned copies of every inner
// text. The fast implementations must give exactly their results.
#pragma once

#include <string>

#include "gpx/scanner/markup_scanner.h"
#include "model/waypoint_record.h"

namespace literal {

int32_t CdataSectionLength(const char* p);
int32_t ProcessingInstructionLength(const char* p);
int32_t CommentLength(const char* p);
int32_t DeclarationLength(const char* p);
int ScanNextElement(const char*& cursor, ScannedElement& element);
// Walks with a copy of every inner text, one call level per nesting level (bounded as the program is).
int CollectWaypoints(const char* text);
// The same for a whole file, NUL bytes and all: a NUL ends the text only when padding follows it.
int CollectWaypointsFromFile(const std::string& bytes);
int ApplyFieldTemplates(WaypointRecord& record, const char* text);
void StripCdataMarkers(TextString& text);

}  // namespace literal
