// Filling the five text templates of a waypoint from its child elements.
//
// A template mixes constant text and placeholders: a '<' up to the first '>'
// after it, whose tag (everything between) names a child element. A child
// fills the first placeholder of its name in each template, raw: CDATA markers
// go, '|' becomes a blank, entity references stay. Placeholders left unfilled
// are removed and their tags gathered in MissingTagList.
#pragma once

#include <cstdint>
#include <string>

#include "gpx/markup_scanner.h"
#include "gpx/waypoint_record.h"
#include "support/text_string.h"

// Fills category, pointName and info1..info3 of a zero-filled record from
// FieldTemplates and the inner text of its wpt element. 1 when the walk over
// the children ended normally, 0 when malformed markup cut it short.
int ApplyFieldTemplates(WaypointRecord& record, TextView innerText);
// A change made to every child text that fills a template, after its CDATA markers go and before
// '|' becomes a blank: the device's text (references decoded, the code page converted).
struct TextConversion {
    void (*convert)(std::string& text, void* context);
    void* context;
};
int ApplyFieldTemplates(WaypointRecord& record, TextView innerText, const TextConversion* conversion);
int ApplyFieldTemplates(WaypointRecord& record, const char* innerText);

// Whether text holds a placeholder: then its '<' position, its length through the '>' and its tag.
bool FindPlaceholder(const char* text, int32_t* position, int32_t* length, TextString* tag);
// Removes the markers of every complete CDATA section, keeping the content, in place.
void StripCdataMarkers(TextString& text);
// Every '|' becomes a blank, in place.
void ReplacePipes(TextString& text);
// Adds a tag to MissingTagList unless an equal one is there already, and counts the waypoint
// being filled (the last record of WaypointTable) as lacking it; constant time.
void NoteMissingTag(const char* tag, int32_t length);
// How many waypoints lacked entry number entry of MissingTagList, since the list was emptied.
int32_t WaypointsLackingTag(int32_t entry);
