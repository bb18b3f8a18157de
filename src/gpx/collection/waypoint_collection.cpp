#include "gpx/collection/waypoint_collection.h"

#include <cstring>
#include <new>
#include <vector>

#include "model/coordinates.h"
#include "gpx/templates/field_templates.h"
#include "support/text_utils.h"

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

// What the whole walk shares: the context it fills, the text's index cache, and where to tell
// why it failed.
struct Walk {
    ConversionContext& context;
    TextIndexCache& cache;
    WalkFailure* failure;
};

// A point from a wpt, rtept or trkpt element: its position, icon and texts; false when the walk
// must stop.
bool AddPoint(const ElementView& element, const Walk& walk)
{
    WalkFailure* failure = walk.failure;
    ConversionContext& context = walk.context;
    if (context.table.recordCount >= context.recordLimit) {
        return Fail(failure, WalkProblem::kTooManyPoints, StartTagOf(element));
    }
    // The first lon and the first lat, in one pass over the attributes; either one missing
    // fails the walk.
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
    if (!hasLon || !hasLat)
        return Fail(failure, hasLon ? WalkProblem::kNoLat : WalkProblem::kNoLon, StartTagOf(element));
    // A position that cannot be read would put the point on the equator or the prime meridian:
    // the waypoint is left out instead, and the run tells which.
    int32_t lonValue = 0, latValue = 0;
    DecimalReading reading = ReadScaledDecimal(lon.begin, lon.end, 6, kLongestLongitude, &lonValue);
    bool latitude = false;
    if (reading == DecimalReading::kReadable) {
        reading = ReadScaledDecimal(lat.begin, lat.end, 6, kLongestLatitude, &latValue);
        latitude = true;
    }
    if (reading != DecimalReading::kReadable) {
        const TextView& value = latitude ? lat : lon;
        if (context.skipped.size() < ConversionContext::kSkippedKept) {
            context.skipped.push_back({value.begin - 1, latitude, reading, value});
        }
        ++context.skippedCount;
        return true;
    }
    WaypointRecord* record = AddZeroedRecord(context.table);
    if (record == nullptr) throw std::bad_alloc();  // as any other growth that runs out of memory
    record->x = MulDivRound(lonValue, kLongitudeFactor);
    record->y = MulDivRound(latValue, kLatitudeFactor);
    int32_t icon = context.symbols != nullptr
                       ? IconForSymbol(*context.symbols, SymbolOfWaypoint(element.innerText, walk.cache))
                       : 0;
    record->icon = static_cast<uint16_t>(icon != 0 ? icon : context.iconNumber);
    record->kind = kPointRecordKind;
    ApplyFieldTemplates(context.filler, *record, context.table.recordCount, element.innerText, walk.cache,
                        context.conversion);
    return true;
}

bool IsChosenPoint(const TextView& name, uint8_t kinds)
{
    return ((kinds & kWaypointElements) != 0 && name.EqualsLiteral("wpt")) ||
           ((kinds & kRoutePointElements) != 0 && name.EqualsLiteral("rtept")) ||
           ((kinds & kTrackPointElements) != 0 && name.EqualsLiteral("trkpt"));
}

// One level of the walk; the inner texts of non-waypoint elements are walked one level deeper.
bool WalkLevel(const char* begin, const char* end, int level, const Walk& walk)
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
            if (!WalkLevel(element.innerText.begin, element.innerText.end, level + 1, walk)) return false;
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

std::string PointKindNames(uint8_t kinds)
{
    std::vector<std::string> names;
    for (int k = 0; k < 3; ++k) {
        if ((kinds & (1u << k)) != 0) names.push_back(kPointElementNames[k]);
    }
    return JoinedList(names, " or ");
}

int CollectWaypoints(const char* begin, const char* end, ConversionContext& context, WalkFailure* failure)
{
    TextIndexCache cache(begin, end, context.filler.tagHashBase);
    ReserveRecordsForText(context.table, static_cast<size_t>(end - begin));
    return WalkLevel(begin, end, 1, Walk{context, cache, failure}) ? 1 : 0;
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

const char* EndOfFileText(const char* bytes, size_t size, WalkFailure* failure)
{
    const char* end = bytes + size;
    const char* nul = static_cast<const char*>(std::memchr(bytes, '\0', size));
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
