// What one conversion reads and fills, handed to the walk and on to the template filling: every
// dependency of theirs shows in this one struct.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/coordinates.h"
#include "gpx/templates/field_templates.h"
#include "gpx/collection/icon_symbols.h"
#include "model/waypoint_record.h"
#include "support/string_list.h"
#include "support/text_view.h"

// The elements that become points, as a set of bits: waypoints unless asked otherwise.
enum PointKind : uint8_t { kWaypointElements = 1, kRoutePointElements = 2, kTrackPointElements = 4 };

// The kinds by their place in PointKind: 0 wpt, 1 rtept, 2 trkpt.
constexpr int kPointKindCount = 3;
// "waypoint", "route point", "track point", and their plurals.
extern const char* const kPointNouns[kPointKindCount];
extern const char* const kPointNounsPlural[kPointKindCount];

// A point left out because its position cannot be read: where and why.
struct SkippedWaypoint {
    const char* at;          // the opening quote of the value, or the start tag's '<' where it has none
    bool latitude;           // lat, else lon
    DecimalReading reading;  // kNotANumber or kBeyondRange
    TextView value;
    bool missing = false;  // the element has no such attribute at all
    int kind = 0;          // its place in PointKind
};

struct ConversionContext {
    // Tags are hashed under tagHashBase: ProcessTagHashBase(), so that no file can choose tags
    // that collide; tests give others.
    ConversionContext(const StringList& fieldTemplates, int32_t icon, WaypointTableData& records,
                      StringList& missingTagList, uint64_t tagHashBase)
        : iconNumber(icon), table(records), filler(fieldTemplates, missingTagList, tagHashBase)
    {
    }
    ConversionContext(const ConversionContext&) = delete;
    ConversionContext& operator=(const ConversionContext&) = delete;

    int32_t iconNumber;        // of every point whose symbol chooses none
    WaypointTableData& table;  // filled: one record per waypoint, in document order
    TemplateFiller filler;     // the five text templates, their plans, and the tags that matched nothing (filled)

    // Choices of the run.
    int32_t recordLimit = INT32_MAX;             // a waypoint beyond it stops the walk (kTooManyPoints)
    uint8_t pointKinds = kWaypointElements;      // PointKind bits: the elements that become points
    const IconSymbolTable* symbols = nullptr;    // icons by each waypoint's sym child; null: iconNumber
    const TextConversion* conversion = nullptr;  // applied to every child text that fills a template
    std::string fileTitle;                       // what "<@file>" stands for
    // Route and track points thinned out: every keepEvery-th of each route or track (0: all), and
    // only one at least keepSpacing metres from the last one kept in it (0: any); the first and the
    // last of each are always kept.
    int32_t keepEvery = 0;
    double keepSpacing = 0;

    // Filled: the points made and those thinned out, by kind.
    int64_t points[kPointKindCount] = {};
    int64_t thinnedOut[kPointKindCount] = {};

    // Filled: the waypoints left out for an unreadable or out-of-range lon or lat, counted, and the
    // first kSkippedKept of them as they stand.
    static constexpr size_t kSkippedKept = 5;
    int64_t skippedCount = 0;
    std::vector<SkippedWaypoint> skipped;
};
