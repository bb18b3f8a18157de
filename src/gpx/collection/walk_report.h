// What the user is told about a file that could not be converted: where its markup breaks and
// why, or what it holds instead of waypoints.
#pragma once

#include <cstdint>
#include <string>

#include "gpx/collection/waypoint_collection.h"

// Lines and columns count from 1, in bytes; a line ends at a CR, an LF or a CRLF.
struct TextPosition {
    int64_t line = 1;
    int64_t column = 1;
};
TextPosition PositionIn(const char* text, const char* at);

// The cause of a failed walk in plain words: "<metadata> has no end tag </metadata>".
// The same, with what the walk found the whole text leaves open where a missing end tag has
// another cause: a file cut short ("the file ends at line 41872 inside <wpt> opened at 41870:3", told at its end) or
// nesting deeper than the walk goes (told at the element whose content lies too deep). *at
// becomes where the cause is.
std::string ExplainWalkFailure(const char* begin, const char* end, const WalkFailure& failure, const char** at);
std::string DescribeWalkFailure(const WalkFailure& failure);

// How many elements a text holds, of all names and of the point kinds' own.
struct ElementCounts {
    int64_t elements = 0, waypoints = 0, routes = 0, routePoints = 0, tracks = 0, trackPoints = 0;
};
ElementCounts CountElements(const char* begin, const char* end);

// For a text that was walked whole and gave no point of the kinds asked for: "no wpt elements; it
// holds 2 rte with 40 rtept and 1 trk with 1,200 trkpt".
std::string DescribeTextWithoutWaypoints(const char* begin, const char* end, uint8_t kinds = kWaypointElements);

// Why a waypoint was left out: 'lat "48,5" is not a decimal number', 'lon "200" is outside -180
// to 180'.
std::string DescribeSkippedWaypoint(const SkippedWaypoint& skipped);
