// Walking the whole GPX text and making one record for every wpt element.
#pragma once

#include <cstdint>

#include "gpx/markup_scanner.h"

// Nesting deeper than this (the whole text being level 1) is refused as unprocessable.
constexpr int kMaximumWalkLevel = 256;

// Appends a record to WaypointTable for every element named exactly "wpt", in
// document order, descending into every other element. 1 when the whole text
// was walked; 0 on malformed markup outside the waypoints, a wpt without lon or
// lat, or nesting beyond kMaximumWalkLevel. The records made so far stay, also
// when memory runs out on the way, which throws std::bad_alloc.
int CollectWaypoints(const char* text);
int CollectWaypoints(const char* begin, const char* end);
