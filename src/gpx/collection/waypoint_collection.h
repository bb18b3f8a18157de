// Walking the whole GPX text and making one record for every wpt element (or route or track
// point, as asked).
#pragma once

#include <cstdint>
#include <string>

#include "gpx/collection/conversion_context.h"
#include "gpx/scanner/markup_scanner.h"
#include "gpx/scanner/open_elements.h"

// Nesting deeper than this (the whole text being level 1) is refused as unprocessable.
constexpr int kMaximumWalkLevel = 256;

// Why a walk failed, and where the trouble begins.
enum class WalkProblem : uint8_t {
    kNone,
    kMalformed,      // markup outside the waypoints: scan tells which
    kTooDeep,        // at the '<' of the element whose content lies too deep
    kNulInText,      // at the NUL
    kUtf16,          // at the start of the text: a UTF-16 or UTF-32 file (encoding names it)
    kTooManyPoints,  // at the waypoint that would be one too many
};

struct WalkFailure {
    WalkProblem problem = WalkProblem::kNone;
    const char* at = nullptr;
    ScanFailure scan{};
    const char* encoding = nullptr;  // kUtf16: "UTF-16LE", "UTF-16BE", "UTF-32LE" or "UTF-32BE"
    // A missing end tag (kMalformed with kNoEndTag): what the whole text leaves open, for the
    // report to tell a file cut short or nested too deep.
    OpenElements open;
};

// "wpt,rtept,trkpt" (any of them, in any order, each once or more) as a set of PointKind bits; false for an
// empty list, an empty item or a name that is none of the three.
bool ReadPointKinds(const char* list, uint8_t* kinds);
// The kinds as ReadPointKinds takes them: "wpt,trkpt".
std::string PointKindList(uint8_t kinds);
// "wpt", "rtept or trkpt", "wpt, rtept or trkpt": the chosen element names, for messages.
std::string PointKindNames(uint8_t kinds);

// Appends a record to the context's table for every element named exactly "wpt" (or, as the
// context's pointKinds choose, "rtept" and "trkpt") of the text
// [begin, end), in document order, descending into every other element; one without a readable
// lon or lat is left out and noted in the context. 1 when the whole text was walked; 0 on
// malformed markup outside the waypoints, nesting beyond kMaximumWalkLevel, or a point beyond the
// context's record limit, told in failure when given. The records made so far stay, also when memory runs out on the way, which throws
// std::bad_alloc.
int CollectWaypoints(const char* begin, const char* end, ConversionContext& context, WalkFailure* failure = nullptr);

// The encoding that the text's XML declaration names ("ISO-8859-1"), or the empty text for none.
std::string DeclaredEncoding(const char* begin, const char* end);

// Where the text of a file of size bytes ends: at its first NUL when nothing but NULs, spaces,
// tabs, carriage returns and line feeds follows it (padding that some devices write), else at the
// end. Null when a NUL stands inside the text, which makes the file unprocessable (failure tells
// where, and whether the file is UTF-16 or UTF-32, by its byte-order mark or, without one, by
// the NULs around the '<' it starts with). A large text is searched on the threads, when given.
const char* EndOfFileText(const char* bytes, size_t size, WalkFailure* failure, WorkerPool* threads = nullptr);
