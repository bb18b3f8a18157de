/*
 * Turns the results of a walk over a GPX text into words for messages: where a failure stands,
 * what it was, what a text without waypoints holds instead, and why a waypoint was skipped. The
 * describing functions build their strings from the values they are given, sharing two small
 * helpers that shorten names and group digits. The one for a text without waypoints also scans the
 * text itself, level by level.
 */
#include "gpx/walk_report.h"

#include <cstring>

namespace {

// A name from the file, cut short where it would swamp the message.
std::string Quoted(const TextView& name)
{
    constexpr int32_t kLongest = 60;
    if (name.Length() <= kLongest) return std::string(name.begin, name.end);
    return std::string(name.begin, name.begin + kLongest) + "...";
}

// 1200 as "1,200".
std::string WithThousands(int64_t count)
{
    std::string digits = std::to_string(count), grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come make whole groups of three: in "1200"
        // that is at i = 1, with three left. The test i > 0 keeps "123" from starting with a
        // comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

struct ElementCounts {
    int64_t elements = 0, routes = 0, routePoints = 0, tracks = 0, trackPoints = 0;
};

void CountLevel(const char* begin, const char* end, int level, ScanBuffer& buffer, ElementCounts& counts)
{
    ElementView element;
    const char* cursor = begin;
    // Any result but kScanFound ends this level, malformed markup included; what was counted until
    // then stays.
    while (ScanNextElement(cursor, end, element, buffer) == kScanFound) {
        ++counts.elements;
        const TextView& name = element.elementName;
        if (name.EqualsLiteral("rte")) ++counts.routes;
        if (name.EqualsLiteral("rtept")) ++counts.routePoints;
        if (name.EqualsLiteral("trk")) ++counts.tracks;
        if (name.EqualsLiteral("trkpt")) ++counts.trackPoints;
        // Text-only elements hold nothing to count, and the level limit bounds the recursion.
        if (!element.innerText.Empty() && !element.textOnly && level < kMaximumWalkLevel) {
            CountLevel(element.innerText.begin, element.innerText.end, level + 1, buffer, counts);
        }
    }
}

}  // namespace

TextPosition PositionIn(const char* text, const char* at)
{
    TextPosition position;
    const char* lineStart = text;
    // The search stops short of at, so a newline at that very byte still belongs to the line it
    // ends. In "ab\ncd" the 'd' gets column 2, counted in bytes from 1. The byte must not lie
    // before text, or the length would wrap.
    for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(at - p)))) != nullptr;) {
        ++position.line;
        lineStart = ++p;
    }
    position.column = (at - lineStart) + 1;
    return position;
}

std::string DescribeWalkFailure(const WalkFailure& failure)
{
    const std::string name = Quoted(failure.scan.Name());
    switch (failure.problem) {
    case WalkProblem::kNoLon: return "the waypoint has no lon attribute";
    case WalkProblem::kNoLat: return "the waypoint has no lat attribute";
    case WalkProblem::kTooDeep: return "nesting deeper than " + std::to_string(kMaximumWalkLevel) + " levels";
    case WalkProblem::kNulInText: return "a NUL byte inside the text";
    case WalkProblem::kUtf16: return "the file is UTF-16; save it as UTF-8";
    case WalkProblem::kTooManyPoints: return "more waypoints than one file can hold";
    case WalkProblem::kNone:
    // These two carry no wording of their own, so the scan's problem decides below.
    case WalkProblem::kMalformed: break;
    }
    switch (failure.scan.problem) {
    case ScanProblem::kStartTagNeverEnds: return "the start tag <" + name + " never ends";
    case ScanProblem::kValueNotQuoted: return "the value of " + name + " is not in quotes";
    case ScanProblem::kValueNeverCloses: return "the value of " + name + " has no closing quote";
    case ScanProblem::kNoEndTag: return "<" + name + "> has no end tag </" + name + ">";
    case ScanProblem::kEndTagNeverEnds: return "the end tag </" + name + " never ends";
    case ScanProblem::kCdataNeverEnds: return "the CDATA section never ends";
    case ScanProblem::kCommentNeverEnds: return "the comment never ends";
    case ScanProblem::kInstructionNeverEnds: return "the processing instruction never ends";
    case ScanProblem::kDeclarationNeverEnds: return "the document type declaration never ends";
    case ScanProblem::kNone: break;
    }
    return "the markup is malformed";
}

std::string DescribeTextWithoutWaypoints(const char* begin, const char* end)
{
    ElementCounts counts;
    {
        ScanBuffer buffer(begin, end);
        // Nothing here looks for wpt elements: the caller must already know there are none, as the
        // message says so.
        CountLevel(begin, end, 1, buffer, counts);
    }
    std::string text = "no wpt elements; it holds ";
    if (counts.elements == 0) return text + "no elements at all";
    if (counts.routes == 0 && counts.tracks == 0) return text + "no rte or trk elements either";
    // Two routes with 1200 points in all give "2 rte with 1,200 rtept"; a kind with no elements is
    // left out.
    if (counts.routes > 0) text += WithThousands(counts.routes) + " rte with " + WithThousands(counts.routePoints) + " rtept";
    if (counts.routes > 0 && counts.tracks > 0) text += " and ";
    if (counts.tracks > 0) text += WithThousands(counts.tracks) + " trk with " + WithThousands(counts.trackPoints) + " trkpt";
    return text;
}

std::string DescribeSkippedWaypoint(const SkippedWaypoint& skipped)
{
    std::string what = std::string(skipped.latitude ? "lat" : "lon") + " \"" + Quoted(skipped.value) + "\" ";
    if (skipped.reading == DecimalReading::kBeyondRange) {
        return what + (skipped.latitude ? "is outside -90 to 90" : "is outside -180 to 180");
    }
    // Every reading other than kBeyondRange ends up with this wording.
    return what + "is not a decimal number";
}
