#include "gpx/collection/waypoint_collection.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "model/coordinates.h"
#include "gpx/collection/point_repeats.h"
#include "gpx/scanner/point_spans.h"
#include "gpx/templates/field_templates.h"
#include "gpx/templates/placeholders.h"
#include "support/text_utils.h"
#include "support/worker_pool.h"

namespace {

// false: the walk stops, and failure says why.
bool Fail(WalkFailure* failure, WalkProblem problem, const char* at)
{
    if (failure != nullptr) {
        failure->problem = problem;
        failure->at = at;
    }
    return false;
}

// The '<' of the start tag of the element, found back from its name.
const char* StartTagOf(const ElementView& element)
{
    const char* p = element.elementName.begin;
    while (*--p != '<') {}
    return p;
}

using ChildView = TemplateFiller::ChildView;

TextView ViewOf(const std::string& text) { return TextView{text.data(), text.data() + text.size()}; }

// The texts the templates name beside a point's children: "@number", "@file", and the children of
// its route or track ("@trk:name", "@rte:desc"), as the templates' placeholders ask for them.
struct NamedTexts {
    bool number = false, file = false;
    std::vector<std::string> routeChildren, trackChildren;  // the names after "@rte:" and "@trk:"
    std::vector<std::string> names;                         // "@rte:name" and the like, where the views below point
};

NamedTexts NamedTextsOf(const StringList& templates)
{
    NamedTexts named;
    std::vector<std::string> tags;
    for (int32_t k = 0; k < templates.Count(); ++k) {
        const char* text = templates.ItemAt(k);
        const char* end = text + std::strlen(text);
        for (const char *open, *close; NextPlaceholder(text, end, open, close); text = close + 1) {
            tags.emplace_back(open + 1, close);
        }
    }
    for (const std::string& tag : tags) {
        if (tag == "@number") named.number = true;
        if (tag == "@file") named.file = true;
        for (const char* prefix : {"@rte:", "@trk:"}) {
            if (tag.compare(0, 5, prefix) != 0 || tag.size() == 5) continue;
            std::vector<std::string>& children = prefix[1] == 'r' ? named.routeChildren : named.trackChildren;
            if (std::find(children.begin(), children.end(), tag.substr(5)) == children.end()) {
                children.push_back(tag.substr(5));
                named.names.push_back(tag);
            }
        }
    }
    return named;
}

// The route or track the walk is in: the children its points' templates name, how many points of
// its kind it has held so far, and where thinning stands.
struct Enclosing {
    std::vector<ChildView> children;  // "@trk:name" and its child's text, those it has
    int64_t number = 0;
    bool kept = false;                // a point of it is kept already
    double keptLat = 0, keptLon = 0;  // in radians, the last one kept
    int64_t sinceKept = 0;            // points since the last one kept
    ElementView last;                 // the last point, when thinning left it out
    int64_t lastNumber = 0;
    bool lastLeftOut = false;
};

// What the whole walk shares: the context it fills, the text's index cache, where to tell why it
// failed, and what the templates name beside the children.
struct Walk {
    Walk(ConversionContext& walked, TextIndexCache& indexes, WalkFailure* told)
        : context(walked), cache(indexes), failure(told), named(NamedTextsOf(walked.filler.templates))
    {
    }
    ConversionContext& context;
    TextIndexCache& cache;
    WalkFailure* failure;
    NamedTexts named;
    Enclosing* route = nullptr;  // the innermost rte and trk around the walk, if any
    Enclosing* track = nullptr;
    int64_t waypointNumber = 0;
    std::string numberText;   // what "@number" stands for, for the point being filled
    WaypointRecord record{};  // the point being filled, before it is packed into the table
    std::vector<ChildView> before;
};

int KindOf(const TextView& name) { return name.EqualsLiteral("wpt") ? 0 : name.EqualsLiteral("rtept") ? 1 : 2; }

// The great-circle distance in metres between two places given in radians.
double MetresBetween(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double kEarthRadius = 6371008.8;  // the mean radius
    const double a = std::sin((lat2 - lat1) / 2), b = std::sin((lon2 - lon1) / 2);
    const double h = a * a + std::cos(lat1) * std::cos(lat2) * b * b;
    return 2 * kEarthRadius * std::asin(std::sqrt(std::min(1.0, h)));
}

// Whether thinning keeps the point of a route or track: every Nth from its first, and only one far
// enough from the last one kept.
bool Keeps(const PointSelection& selection, const Enclosing& enclosing, double lat, double lon)
{
    if (!enclosing.kept) return true;
    if (selection.keepEvery > 1 && enclosing.sinceKept + 1 < selection.keepEvery) return false;
    return selection.keepSpacing <= 0 ||
           MetresBetween(enclosing.keptLat, enclosing.keptLon, lat, lon) >= selection.keepSpacing;
}

constexpr double kRadiansPerMillionth = 3.14159265358979323846 / 180e6;

// Whether a position (in millionths of a degree) lies in the area the selection keeps.
bool InsideArea(const PointSelection& selection, int32_t lat, int32_t lon)
{
    if (selection.within) {
        if (lat < selection.south || lat > selection.north) return false;
        const bool acrossAntimeridian = selection.west > selection.east;
        const bool inLongitude = acrossAntimeridian ? lon >= selection.west || lon <= selection.east
                                                    : lon >= selection.west && lon <= selection.east;
        if (!inLongitude) return false;
    }
    return !selection.nearby ||
           MetresBetween(selection.nearLat * kRadiansPerMillionth, selection.nearLon * kRadiansPerMillionth,
                         lat * kRadiansPerMillionth, lon * kRadiansPerMillionth) <= selection.nearMetres;
}

// The record of a point whose position reads: its position, icon and texts.
void MakeRecord(const ElementView& element, Walk& walk, int kind, int64_t number, int32_t lonValue, int32_t latValue)
{
    ConversionContext& context = walk.context;
    // Filled whole here, then packed into the table.
    WaypointRecord& record = walk.record;
    std::memset(&record, 0, sizeof record);
    record.x = MulDivRound(lonValue, kLongitudeFactor);
    record.y = MulDivRound(latValue, kLatitudeFactor);
    int32_t icon = context.symbols != nullptr
                       ? IconForSymbol(*context.symbols, SymbolOfWaypoint(element.innerText, walk.cache))
                       : 0;
    record.icon = static_cast<uint16_t>(icon != 0 ? icon : context.iconNumber);
    record.kind = kPointRecordKind;
    // What the templates name beside the children.
    walk.before.clear();
    walk.numberText = std::to_string(number);
    static const char kNumber[] = "@number", kFile[] = "@file";
    if (walk.named.number) walk.before.push_back({TextView{kNumber, kNumber + 7}, ViewOf(walk.numberText)});
    if (walk.named.file) walk.before.push_back({TextView{kFile, kFile + 5}, ViewOf(context.fileTitle)});
    for (const Enclosing* enclosing : {walk.route, walk.track}) {
        if (enclosing != nullptr)
            walk.before.insert(walk.before.end(), enclosing->children.begin(), enclosing->children.end());
    }
    ApplyFieldTemplates(context.filler, record, ++context.made, element.innerText, walk.cache, context.conversion,
                        walk.before.data(), walk.before.size());
    if (AddRecord(context.table, record) == nullptr) throw std::bad_alloc();  // as any other growth
    if (context.repeats != nullptr && RepeatsAKeptPoint(*context.repeats, context.table.recordCount - 1)) {
        // Its bytes stay in their block until the table goes: repeats are few.
        --context.table.recordCount;
        ++context.repeated[kind];
        return;
    }
    ++context.points[kind];
}

// A point from a wpt, rtept or trkpt element; false when the walk must stop. One whose position
// cannot be read, or that has none, is left out and noted, and so is one outside the area; a route
// or track point may be thinned out, but for the last one of its route or track, which is kept
// when the route or track ends.
bool AddPoint(const ElementView& element, Walk& walk)
{
    WalkFailure* failure = walk.failure;
    ConversionContext& context = walk.context;
    if (context.table.recordCount >= context.recordLimit) {
        return Fail(failure, WalkProblem::kTooManyPoints, StartTagOf(element));
    }
    const int kind = KindOf(element.elementName);
    Enclosing* enclosing = kind == 1 ? walk.route : kind == 2 ? walk.track : nullptr;
    const int64_t number = enclosing != nullptr ? ++enclosing->number : ++walk.waypointNumber;
    // The first lon and the first lat, in one pass over the attributes.
    TextView lon, lat;
    bool hasLon = false, hasLat = false;
    const char* position = nullptr;
    AttributeView attribute;
    while (!(hasLon && hasLat) && element.NextAttribute(position, attribute)) {
        if (!hasLon && attribute.name.EqualsLiteral("lon")) {
            lon = attribute.value;
            hasLon = true;
        } else if (!hasLat && attribute.name.EqualsLiteral("lat")) {
            lat = attribute.value;
            hasLat = true;
        }
    }
    // A position that cannot be read, or that is not there, would put the point on the equator or
    // the prime meridian: the point is left out instead, and the run tells which.
    int32_t lonValue = 0, latValue = 0;
    DecimalReading reading = DecimalReading::kNotANumber;
    bool latitude = !hasLon;
    if (hasLon && hasLat) {
        reading = ReadScaledDecimal(lon.begin, lon.end, 6, kLongestLongitude, &lonValue);
        if (reading == DecimalReading::kReadable) {
            reading = ReadScaledDecimal(lat.begin, lat.end, 6, kLongestLatitude, &latValue);
            latitude = true;
        }
    } else {
        latitude = hasLon;
    }
    if (reading != DecimalReading::kReadable) {
        if (context.skipped.size() < ConversionContext::kSkippedKept) {
            const bool missing = !(hasLon && hasLat);
            const TextView& value = latitude ? lat : lon;
            context.skipped.push_back(
                {missing ? StartTagOf(element) : value.begin - 1, latitude, reading, value, missing, kind});
        }
        ++context.skippedCount;
        return true;
    }
    const PointSelection& selection = context.selection;
    if ((selection.within || selection.nearby) && !InsideArea(selection, latValue, lonValue)) {
        ++context.outside[kind];
        return true;
    }
    if (enclosing != nullptr && (selection.keepEvery > 1 || selection.keepSpacing > 0)) {
        const double latRadians = latValue * kRadiansPerMillionth, lonRadians = lonValue * kRadiansPerMillionth;
        if (!Keeps(selection, *enclosing, latRadians, lonRadians)) {
            ++enclosing->sinceKept;
            ++context.thinnedOut[kind];
            enclosing->last = element;
            enclosing->lastNumber = number;
            enclosing->lastLeftOut = true;
            return true;
        }
        enclosing->kept = true;
        enclosing->keptLat = latRadians;
        enclosing->keptLon = lonRadians;
        enclosing->sinceKept = 0;
        enclosing->lastLeftOut = false;
    }
    MakeRecord(element, walk, kind, number, lonValue, latValue);
    return true;
}

bool IsChosenPoint(const TextView& name, uint8_t kinds)
{
    return ((kinds & kWaypointElements) != 0 && name.EqualsLiteral("wpt")) ||
           ((kinds & kRoutePointElements) != 0 && name.EqualsLiteral("rtept")) ||
           ((kinds & kTrackPointElements) != 0 && name.EqualsLiteral("trkpt"));
}

// The children of a route or track that its points' templates name: the first of each name.
void NameChildren(const ElementView& element, const std::vector<std::string>& wanted,
                  const std::vector<std::string>& names, const char* prefix, Walk& walk, Enclosing& enclosing)
{
    if (wanted.empty()) return;
    ElementView child;
    const char* cursor = element.innerText.begin;
    std::vector<bool> found(wanted.size(), false);
    while (ScanNextElement(cursor, element.innerText.end, child, walk.cache) == kScanFound) {
        for (size_t k = 0; k < wanted.size(); ++k) {
            if (found[k] || !(child.elementName == ViewOf(wanted[k]))) continue;
            found[k] = true;
            for (const std::string& name : names) {
                if (name.compare(0, 5, prefix) == 0 && name.compare(5, std::string::npos, wanted[k]) == 0) {
                    enclosing.children.push_back({ViewOf(name), child.innerText});
                }
            }
        }
    }
}

bool WalkLevel(const char* begin, const char* end, int level, Walk& walk);

// The inner text of a route or track, walked with it as the enclosing one of its points; its last
// point, if thinning left it out, is kept at its end.
bool WalkEnclosing(const ElementView& element, int level, Walk& walk, bool route)
{
    Enclosing enclosing;
    NameChildren(element, route ? walk.named.routeChildren : walk.named.trackChildren, walk.named.names,
                 route ? "@rte:" : "@trk:", walk, enclosing);
    Enclosing*& slot = route ? walk.route : walk.track;
    Enclosing* outer = slot;
    slot = &enclosing;
    const bool walked = WalkLevel(element.innerText.begin, element.innerText.end, level + 1, walk);
    if (walked && enclosing.lastLeftOut) {
        // The last point, thinned out when it came: a route's or track's end is always kept.
        ConversionContext& context = walk.context;
        const int kind = route ? 1 : 2;
        --context.thinnedOut[kind];
        TextView lon, lat;
        const char* position = nullptr;
        AttributeView attribute;
        while (element.innerText.begin != nullptr && enclosing.last.NextAttribute(position, attribute)) {
            if (lon.begin == nullptr && attribute.name.EqualsLiteral("lon")) lon = attribute.value;
            if (lat.begin == nullptr && attribute.name.EqualsLiteral("lat")) lat = attribute.value;
        }
        int32_t lonValue = 0, latValue = 0;
        ReadScaledDecimal(lon.begin, lon.end, 6, kLongestLongitude, &lonValue);
        ReadScaledDecimal(lat.begin, lat.end, 6, kLongestLatitude, &latValue);
        if (context.table.recordCount >= context.recordLimit) {
            slot = outer;
            return Fail(walk.failure, WalkProblem::kTooManyPoints, StartTagOf(enclosing.last));
        }
        MakeRecord(enclosing.last, walk, kind, enclosing.lastNumber, lonValue, latValue);
    }
    slot = outer;
    return walked;
}

// One level of the walk; the inner texts of non-waypoint elements are walked one level deeper.
bool WalkLevel(const char* begin, const char* end, int level, Walk& walk)
{
    WalkFailure* failure = walk.failure;
    ElementView element;
    const char* cursor = begin;
    for (;;) {
        int found = ScanNextElement(cursor, end, element, walk.cache);
        if (found == kScanNoElement) return true;
        if (found == kScanMalformed) {
            if (failure != nullptr) failure->scan = element.failure;
            return Fail(failure, WalkProblem::kMalformed, element.failure.at);
        }
        if (IsChosenPoint(element.elementName, walk.context.pointKinds)) {
            if (!AddPoint(element, walk)) return false;
        } else if (!element.innerText.Empty()) {
            // Text without elements walks to nothing, unless it lies too deep to be walked at all.
            if (element.textOnly && level < kMaximumWalkLevel) continue;
            if (level == kMaximumWalkLevel) return Fail(failure, WalkProblem::kTooDeep, StartTagOf(element));
            const bool route = element.elementName.EqualsLiteral("rte"),
                       track = element.elementName.EqualsLiteral("trk");
            const bool walked = route || track
                                    ? WalkEnclosing(element, level, walk, route)
                                    : WalkLevel(element.innerText.begin, element.innerText.end, level + 1, walk);
            if (!walked) return false;
        }
    }
}

}  // namespace

const char* const kPointElementNames[] = {"wpt", "rtept", "trkpt"};

bool ReadPointKinds(const char* list, uint8_t* kinds)
{
    *kinds = 0;
    const char* p = list;
    for (;;) {
        const char* comma = std::strchr(p, ',');
        const size_t length = comma != nullptr ? static_cast<size_t>(comma - p) : std::strlen(p);
        uint8_t kind = 0;
        for (int k = 0; k < 3; ++k) {
            if (std::strlen(kPointElementNames[k]) == length && std::memcmp(p, kPointElementNames[k], length) == 0) {
                kind = static_cast<uint8_t>(1u << k);
            }
        }
        if (kind == 0) return false;
        *kinds = static_cast<uint8_t>(*kinds | kind);
        if (comma == nullptr) return true;
        p = comma + 1;
    }
}

std::string PointKindList(uint8_t kinds)
{
    std::string list;
    for (int k = 0; k < 3; ++k) {
        if ((kinds & (1u << k)) != 0) list += (list.empty() ? "" : ",") + std::string(kPointElementNames[k]);
    }
    return list;
}

std::string PointKindNames(uint8_t kinds)
{
    std::vector<std::string> names;
    for (int k = 0; k < 3; ++k) {
        if ((kinds & (1u << k)) != 0) names.push_back(kPointElementNames[k]);
    }
    return JoinedList(names, " or ");
}

const char* const kPointNouns[kPointKindCount] = {"waypoint", "route point", "track point"};
const char* const kPointNounsPlural[kPointKindCount] = {"waypoints", "route points", "track points"};

namespace {

// What the one-pass search needs beyond the text: the names of the points, and whether what a
// point's record holds depends only on the point (not on its route or track, as thinning,
// "@number" and "@trk:" make it).
struct PointNames {
    TextView names[kPointKindCount];
    int count = 0;
};
bool TakesPointSpans(const Walk& walk, PointNames& names)
{
    const PointSelection& selection = walk.context.selection;
    if (walk.named.number || !walk.named.routeChildren.empty() || !walk.named.trackChildren.empty() ||
        selection.keepEvery > 1 || selection.keepSpacing > 0)
        return false;
    for (int k = 0; k < kPointKindCount; ++k) {
        const char* name = kPointElementNames[k];
        if ((walk.context.pointKinds & (1u << k)) != 0) names.names[names.count++] = {name, name + std::strlen(name)};
    }
    return true;
}

// An element that would lie at the walk's deepest level is left to the walk, which tells whether
// it goes too deep.
constexpr int kSpanDepth = kMaximumWalkLevel;

// ---- The one-pass search in chunks, one per thread ----
//
// The text is cut at a '<' behind the end tag of a point, where one stands near the cut, so that
// a chunk mostly begins between elements, as the search of each takes it to. The chunks are
// joined in order: a chunk whose predecessor read on past its first '<' (it began inside a point
// or a section) is searched again from where that one stopped, and what each leaves open must
// be what the next one closes. Then every chunk makes its points into its own part of the table.
// The records, the counts and the missing tags are those of the search in one piece, or, where
// the chunks do not join, nothing: the text is then searched, or walked, as one.
struct PointChunk {
    PointChunk(const ConversionContext& main, const char* start, const char* textEnd)
        : context(main.filler.templates, main.iconNumber, table, missing, main.filler.tagHashBase),
          cache(start, textEnd, main.filler.tagHashBase),
          from(start)
    {
        context.pointKinds = main.pointKinds;
        context.symbols = main.symbols;
        context.fileTitle = main.fileTitle;
        context.selection = main.selection;
    }
    ~PointChunk() { ReleaseRecords(table); }
    PointChunk(const PointChunk&) = delete;
    PointChunk& operator=(const PointChunk&) = delete;

    WaypointTableData table;  // its own records, until the main table takes them over
    StringList missing;
    ConversionContext context;
    TextIndexCache cache;
    const char* from;
    const char* limit = nullptr;
    ChunkSpans spans;
    bool made = false;  // every point made, within its part
};

// The room a chunk's points are likely to take: texts about half their elements' inner text,
// never more than full. A guess that falls short only has the table grow as it fills.
size_t PointBytesGuessed(const std::vector<PointSpan>& points)
{
    constexpr size_t kLongestTexts = sizeof(WaypointRecord) - offsetof(WaypointRecord, category);
    size_t bytes = 0;
    for (const PointSpan& point : points) {
        bytes += PackedPointBytes(std::min<size_t>((point.endTag - point.content) / 2, kLongestTexts));
    }
    return bytes;
}

// The text from from to to, whose points took packed bytes, given back where that lowers the peak:
// the text stays in memory until the points are made, so giving it back spares memory only when
// they take a fair part of it (on a track file of which only the waypoints are kept, it only
// costs time).
void DoneWithText(const ConversionContext& context, const char* from, const char* to, size_t packed)
{
    constexpr size_t kTextPerPackedByte = 8;
    if (packed >= static_cast<size_t>(to - from) / kTextPerPackedByte) context.doneWith(from, to);
}

void SearchChunk(PointChunk& chunk, const char* begin, const char* end, const PointNames& names)
{
    try {
        FindChunkSpans(begin, chunk.from, chunk.limit, end, names.names, names.count, kSpanDepth, chunk.cache,
                       chunk.spans);
    } catch (...) {
        // Memory ran out, say: the search in one piece meets the same.
        chunk.spans.plain = false;
    }
}

void MakeChunkPoints(PointChunk& chunk, const char* begin, const char* end)
{
    try {
        Walk walk(chunk.context, chunk.cache, nullptr);
        for (const PointSpan& span : chunk.spans.points) {
            if (!AddPoint(PointElement(begin, end, span), walk)) return;
        }
        chunk.made = true;
    } catch (...) {
        chunk.made = false;
    }
}

// Where the chunk after raw begins: behind the first end tag of a point near it, else at the
// first '<'; null for none.
const char* ChunkStart(const char* raw, const char* end, const PointNames& names)
{
    constexpr size_t kNear = size_t(1) << 16;
    const std::string_view near(raw, std::min(kNear, static_cast<size_t>(end - raw)));
    size_t first = std::string_view::npos;
    for (int k = 0; k < names.count; ++k) {
        const std::string tag = "</" + std::string(names.names[k].begin, names.names[k].end);
        first = std::min(first, near.find(tag));
    }
    const char* from = raw;
    if (first != std::string_view::npos) {
        const char* closing = NextChar(raw + first, end, '>');
        if (closing != nullptr) from = closing + 1;
    }
    return NextChar(from, end, '<');
}

template <typename Work>
void OnEveryChunk(std::vector<std::unique_ptr<PointChunk>>& chunks, WorkerPool& pool, const Work& work)
{
    OnEveryIndex(pool, chunks.size(), [&chunks, &work](size_t k) { work(*chunks[k]); });
}

// What the search in chunks came to: nothing made, as the text is not plain, or as the chunks did
// not join (the search in one piece may still take it), or every point made.
enum class ChunkedSearch { kNotPlain, kGaveUp, kCollected };

ChunkedSearch CollectPointChunks(const char* begin, const char* end, Walk& walk, const PointNames& names)
{
    ConversionContext& context = walk.context;
    const int64_t span = end - begin;
    // A few chunks per thread, so that the threads finish together however the system runs them.
    constexpr int64_t kChunksPerThread = 4;
    if (context.threads <= 1) return ChunkedSearch::kGaveUp;
    const int64_t wanted = std::min<int64_t>(int64_t(context.threads) * kChunksPerThread,
                                             span / std::max<int64_t>(1, context.leastChunk));
    if (wanted <= 1 || context.conversion != nullptr || context.repeats != nullptr) return ChunkedSearch::kGaveUp;
    // The run's threads, or (for a context without them) threads of this search's own.
    WorkerPool ownThreads(context.workers == nullptr ? context.threads : 1);
    WorkerPool& pool = context.workers != nullptr ? *context.workers : ownThreads;
    std::vector<std::unique_ptr<PointChunk>> chunks;
    chunks.emplace_back(new PointChunk(context, begin, walk.cache.end));
    for (int64_t k = 1; k < wanted; ++k) {
        const char* start = ChunkStart(begin + span * k / wanted, end, names);
        if (start == nullptr || start <= chunks.back()->from) continue;
        chunks.emplace_back(new PointChunk(context, start, walk.cache.end));
    }
    for (size_t k = 0; k < chunks.size(); ++k) chunks[k]->limit = k + 1 < chunks.size() ? chunks[k + 1]->from : end;
    OnEveryChunk(chunks, pool, [&](PointChunk& chunk) { SearchChunk(chunk, begin, end, names); });
    // Joined in order; a chunk that began where no element could begin is searched again here.
    std::vector<TextView> open;
    const char* stopped = begin;
    int64_t points = 0;
    for (std::unique_ptr<PointChunk>& chunk : chunks) {
        if (stopped > chunk->from) {
            const char* limit = chunk->limit;
            chunk.reset(new PointChunk(context, stopped, walk.cache.end));
            chunk->limit = limit;
            if (stopped < limit) SearchChunk(*chunk, begin, end, names);
            chunk->spans.stopsAt = std::max(chunk->spans.stopsAt, stopped);
        }
        if (!ContinuesOpenElements(chunk->spans, kSpanDepth, open)) {
            // Found where the search in one piece comes, what the chunk found, it finds too.
            return chunk->spans.unsure ? ChunkedSearch::kGaveUp : ChunkedSearch::kNotPlain;
        }
        stopped = chunk->spans.stopsAt;
        points += static_cast<int64_t>(chunk->spans.points.size());
    }
    WaypointTableData& table = context.table;
    if (!open.empty()) return ChunkedSearch::kNotPlain;
    if (points > context.recordLimit - table.recordCount) return ChunkedSearch::kGaveUp;
    if (!ReserveRecords(table, table.recordCount + static_cast<int32_t>(points))) throw std::bad_alloc();
    // Each chunk makes its records into a table of its own, which the main one then takes over. Its
    // room is had here: blocks that grow on the workers' threads would each change the mapping of
    // the whole process, which those threads' page faults then wait for.
    for (std::unique_ptr<PointChunk>& chunk : chunks) {
        const auto made = static_cast<int32_t>(chunk->spans.points.size());
        if (!ReserveRecords(chunk->table, made)) throw std::bad_alloc();
        chunk->context.recordLimit = made;
        ReservePointBytes(chunk->table, PointBytesGuessed(chunk->spans.points));
    }
    OnEveryChunk(chunks, pool, [&](PointChunk& chunk) {
        MakeChunkPoints(chunk, begin, end);
        if (chunk.made) DoneWithText(context, chunk.from, chunk.limit, chunk.table.packedBytes);
    });
    for (const std::unique_ptr<PointChunk>& chunk : chunks) {
        if (!chunk->made) return ChunkedSearch::kGaveUp;
    }
    for (std::unique_ptr<PointChunk>& chunk : chunks) {
        const ConversionContext& made = chunk->context;
        if (!AdoptRecords(table, chunk->table)) throw std::bad_alloc();  // the room is reserved: never
        for (int kind = 0; kind < kPointKindCount; ++kind) {
            context.points[kind] += made.points[kind];
            context.outside[kind] += made.outside[kind];
        }
        context.skippedCount += made.skippedCount;
        for (const SkippedWaypoint& skipped : made.skipped) {
            if (context.skipped.size() < ConversionContext::kSkippedKept) context.skipped.push_back(skipped);
        }
        MergeMissingTags(context.filler.missing, chunk->context.filler.missing, context.made);
        context.made += made.made;
    }
    return ChunkedSearch::kCollected;
}

// The points of a plain text, found in one pass and made in document order, as the walk would
// make them: CollectWaypoints' answer, or -1, with nothing made, for a text that is not plain or
// where what a point's record holds depends on the route or track around it.
int CollectPointSpans(const char* begin, const char* end, Walk& walk)
{
    PointNames names;
    if (!TakesPointSpans(walk, names)) return -1;
    const ChunkedSearch chunked = CollectPointChunks(begin, end, walk, names);
    if (chunked != ChunkedSearch::kGaveUp) return chunked == ChunkedSearch::kCollected ? 1 : -1;
    std::vector<PointSpan> spans;
    if (!FindPointSpans(begin, end, names.names, names.count, kSpanDepth, walk.cache, spans)) return -1;
    // The text behind the points made goes as they are made, a few pages at a time.
    constexpr int64_t kDoneWithStep = int64_t(1) << 20;
    const char* doneTo = begin;
    size_t packedBefore = walk.context.table.packedBytes;
    for (const PointSpan& span : spans) {
        if (!AddPoint(PointElement(begin, end, span), walk)) return 0;
        if (begin + span.start - doneTo >= kDoneWithStep) {
            DoneWithText(walk.context, doneTo, begin + span.start, walk.context.table.packedBytes - packedBefore);
            doneTo = begin + span.start;
            packedBefore = walk.context.table.packedBytes;
        }
    }
    return 1;
}

}  // namespace

int CollectWaypoints(const char* begin, const char* end, ConversionContext& context, WalkFailure* failure)
{
    TextIndexCache cache(begin, end, context.filler.tagHashBase);
    ReserveRecordsForText(context.table, static_cast<size_t>(end - begin));
    Walk walk(context, cache, failure);
    const int collected = CollectPointSpans(begin, end, walk);
    if (collected >= 0) return collected;
    if (WalkLevel(begin, end, 1, walk)) return 1;
    if (failure != nullptr && failure->problem == WalkProblem::kMalformed &&
        failure->scan.problem == ScanProblem::kNoEndTag) {
        failure->open = FollowOpenElements(begin, end, kMaximumWalkLevel);
    }
    return 0;
}

std::string DeclaredEncoding(const char* begin, const char* end)
{
    // '<?xml version="1.0" encoding="ISO-8859-1"?>', after a UTF-8 byte-order mark and blanks.
    const char* p = begin;
    if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
    int32_t length = ProcessingInstructionLength(p, end);
    if (length < 6 || std::memcmp(p, "<?xml", 5) != 0) return std::string();
    const std::string declaration(p, static_cast<size_t>(length));
    size_t at = declaration.find("encoding");
    if (at == std::string::npos) return std::string();
    at = declaration.find_first_not_of(" \t\r\n", at + 8);
    if (at == std::string::npos || declaration[at] != '=') return std::string();
    at = declaration.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string::npos || (declaration[at] != '"' && declaration[at] != '\'')) return std::string();
    size_t close = declaration.find(declaration[at], at + 1);
    return close == std::string::npos ? std::string() : declaration.substr(at + 1, close - at - 1);
}

// The encoding of a text whose NULs show it is no 8-bit one: by its byte-order mark (UTF-32's
// first, since UTF-16 LE's is where it begins), else by where the NULs stand around a first '<'.
static const char* WideEncodingOf(const char* bytes, size_t size)
{
    auto starts = [&](const char* prefix, size_t length) {
        return size >= length && std::memcmp(bytes, prefix, length) == 0;
    };
    // NOLINTBEGIN(bugprone-string-literal-with-embedded-nul): the NULs are the bytes compared
    if (starts("\xFF\xFE\0\0", 4) || starts("<\0\0\0", 4)) return "UTF-32LE";
    if (starts("\0\0\xFE\xFF", 4) || starts("\0\0\0<", 4)) return "UTF-32BE";
    if (starts("\xFF\xFE", 2) || starts("<\0", 2)) return "UTF-16LE";
    if (starts("\xFE\xFF", 2) || starts("\0<", 2)) return "UTF-16BE";
    // NOLINTEND(bugprone-string-literal-with-embedded-nul)
    return nullptr;
}

namespace {

// The first NUL of the text, or null; a large text is searched in pieces on the threads.
const char* FirstNul(const char* bytes, size_t size, WorkerPool* pool)
{
    constexpr size_t kLeastPiece = size_t(1) << 20;
    const size_t threads = pool != nullptr ? static_cast<size_t>(pool->wanted) : 1;
    const size_t pieces = std::min<size_t>(threads * 4, size / kLeastPiece);
    if (threads <= 1 || pieces <= 1) return static_cast<const char*>(std::memchr(bytes, '\0', size));
    std::vector<const char*> found(pieces, nullptr);
    OnEveryIndex(*pool, pieces, [&](size_t k) {
        const size_t from = size / pieces * k, to = k + 1 < pieces ? size / pieces * (k + 1) : size;
        found[k] = static_cast<const char*>(std::memchr(bytes + from, '\0', to - from));
    });
    for (const char* nul : found) {
        if (nul != nullptr) return nul;
    }
    return nullptr;
}

}  // namespace

const char* EndOfFileText(const char* bytes, size_t size, WalkFailure* failure, WorkerPool* threads)
{
    const char* end = bytes + size;
    const char* nul = FirstNul(bytes, size, threads);
    if (nul == nullptr) return end;
    for (const char* p = nul; p < end; ++p) {
        if (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
            const char* encoding = WideEncodingOf(bytes, size);
            Fail(failure, encoding != nullptr ? WalkProblem::kUtf16 : WalkProblem::kNulInText,
                 encoding != nullptr ? bytes : nul);
            if (failure != nullptr) failure->encoding = encoding;
            return nullptr;
        }
    }
    return nul;
}
