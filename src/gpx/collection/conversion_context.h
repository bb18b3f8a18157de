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

// Which of the points read a run keeps: those in an area, route and track points thinned out, and
// no repeat of one kept before. Every part is off unless given.
struct PointSelection {
    // Route and track points: every keepEvery-th of each route or track (0: all), and only one at
    // least keepSpacing metres from the last one kept in it (0: any); the first and the last of
    // each are always kept.
    int32_t keepEvery = 0;
    double keepSpacing = 0;
    // --within: from south to north and from west to east, in millionths of a degree, both
    // inclusive; west above east crosses the antimeridian.
    bool within = false;
    int32_t south = 0, west = 0, north = 0, east = 0;
    // --near: at most nearMetres along the great circle from the place, in millionths of a degree.
    bool nearby = false;
    int32_t nearLat = 0, nearLon = 0;
    double nearMetres = 0;
    // Each as the options gave it, for the messages: "--within 45,5,48,11".
    std::string withinShown, nearShown;
    bool dedupe = false;  // a point whose position and five texts equal an earlier one's is left out
};

struct PointRepeats;

struct WorkerPool;

// Gives the text between from and to back to the system, once its points are made and its pages
// likely needed no more; any thread may call it. Read again, such a text is had again, so a walk
// that must read it once more only takes longer. Without a function, the text stays as it is.
struct TextDoneWith {
    void (*release)(const void* owner, const char* from, const char* to) = nullptr;
    const void* owner = nullptr;
    void operator()(const char* from, const char* to) const
    {
        if (release != nullptr) release(owner, from, to);
    }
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
    PointSelection selection;
    PointRepeats* repeats = nullptr;        // the points kept so far, of this input and earlier ones; with dedupe
    int32_t threads = 1;                    // how many threads may search a long text, each a chunk of it
    WorkerPool* workers = nullptr;          // the run's threads for that; null: the search starts its own
    int64_t leastChunk = int64_t(1) << 20;  // bytes of text per thread at least; tests make it small
    TextDoneWith doneWith;                  // where the text's memory goes once its points are made

    // Filled, by kind: the points kept, those outside the area, those thinned out, and the repeats.
    int64_t points[kPointKindCount] = {};
    int64_t outside[kPointKindCount] = {};
    int64_t thinnedOut[kPointKindCount] = {};
    int64_t repeated[kPointKindCount] = {};
    int32_t made = 0;  // records filled, repeats too: what tells them apart to the missing tags

    // Filled: the waypoints left out for an unreadable or out-of-range lon or lat, counted, and the
    // first kSkippedKept of them as they stand.
    static constexpr size_t kSkippedKept = 5;
    int64_t skippedCount = 0;
    std::vector<SkippedWaypoint> skipped;
};
