/*
 * Puts the outcome of a walk into words for the user: why it failed and where, what a text without
 * the wanted points holds, or why one point was left out. ExplainWalkFailure looks for a better
 * cause of a missing end tag in what the walk noted about open elements, and otherwise falls back
 * on DescribeWalkFailure. DescribeTextWithoutWaypoints goes through the text again with
 * CountElements, since a walk keeps no counts of the elements it passes over. Nothing is kept
 * between calls; the views in a failure or a skipped point must still point into a living text.
 */
#include "gpx/collection/walk_report.h"

#include <vector>

#include "support/text_utils.h"

namespace {

// A name from the file, cut short where it would swamp the message.
std::string Quoted(const TextView& name)
{
    constexpr int32_t kLongest = 60;
    if (name.Length() <= kLongest) return std::string(name.begin, name.end);
    return std::string(name.begin, name.begin + kLongest) + "...";
}

// Counts the elements of one level and calls itself for the content of each. Malformed markup ends
// the level like its end does, and what was counted until then stays.
void CountLevel(const char* begin, const char* end, int level, TextIndexCache& cache, ElementCounts& counts)
{
    ElementView element;
    const char* cursor = begin;
    while (ScanNextElement(cursor, end, element, cache) == kScanFound) {
        ++counts.elements;
        const TextView& name = element.elementName;
        if (name.EqualsLiteral("wpt")) ++counts.waypoints;
        if (name.EqualsLiteral("rte")) ++counts.routes;
        if (name.EqualsLiteral("rtept")) ++counts.routePoints;
        if (name.EqualsLiteral("trk")) ++counts.tracks;
        if (name.EqualsLiteral("trkpt")) ++counts.trackPoints;
        // An element is counted before this test, so those at the deepest level count but their
        // content does not. Text without elements would add nothing.
        if (!element.innerText.Empty() && !element.textOnly && level < kMaximumWalkLevel) {
            CountLevel(element.innerText.begin, element.innerText.end, level + 1, cache, counts);
        }
    }
}

}  // namespace

ElementCounts CountElements(const char* begin, const char* end)
{
    ElementCounts counts;
    // The top level is 1 as in CollectWaypoints, so that counting goes as deep as the walk.
    TextIndexCache cache(begin, end, ProcessTagHashBase());
    CountLevel(begin, end, 1, cache, counts);
    return counts;
}

TextPosition PositionIn(const char* text, const char* at)
{
    // A line ends at a CR, an LF or a CRLF: files from old Macs end theirs with CR alone.
    TextPosition position;
    const char* lineStart = text;
    for (const char* p = text; p < at; ++p) {
        // The CR of a CRLF is passed over and its LF ends the line, so the pair counts once: in
        // "a\r\nb" the b is at 2:1. Nothing at or behind at is read, so at may be the text's end.
        if (*p == '\n' || (*p == '\r' && !(p + 1 < at && p[1] == '\n'))) {
            ++position.line;
            lineStart = p + 1;
        }
    }
    position.column = (at - lineStart) + 1;
    return position;
}

// Needs an at that is not null, as it is set whatever the cause.
std::string ExplainWalkFailure(const char* begin, const char* end, const WalkFailure& failure, const char** at)
{
    *at = failure.at;
    // The scan names the element whose end tag it missed, which may be far outside the real cause.
    // Only for this problem does CollectWaypoints fill failure.open.
    if (failure.problem == WalkProblem::kMalformed && failure.scan.problem == ScanProblem::kNoEndTag) {
        const OpenElements& open = failure.open;
        if (!open.mismatched && open.innermostAtEnd != nullptr) {
            // A file cut short: where the text ends, and what is still open there.
            *at = end;
            const TextPosition opened = PositionIn(begin, open.innermostAtEnd);
            return "the file ends at line " + std::to_string(PositionIn(begin, end).line) + " inside <" +
                   Quoted(open.innermostName) + "> opened at " + std::to_string(opened.line) + ":" +
                   std::to_string(opened.column);
        }
        // Comes second: a text that ends inside an element is told as cut short, even if it also
        // nests too deep.
        if (!open.mismatched && open.tooDeep != nullptr) {
            *at = open.tooDeep;
            return "nesting deeper than " + std::to_string(kMaximumWalkLevel) + " levels";
        }
    }
    return DescribeWalkFailure(failure);
}

// Problems of the walk itself are answered by the first switch; kMalformed falls through to the
// second, which tells what the scan met.
std::string DescribeWalkFailure(const WalkFailure& failure)
{
    const std::string name = Quoted(failure.scan.Name());
    switch (failure.problem) {
    case WalkProblem::kTooDeep: return "nesting deeper than " + std::to_string(kMaximumWalkLevel) + " levels";
    case WalkProblem::kNulInText: return "a NUL byte inside the text";
    case WalkProblem::kUtf16:
        // The encoding's own name where it is known, such as "UTF-32LE", since kUtf16 stands for
        // all the wide ones.
        return std::string("the file is ") + (failure.encoding != nullptr ? failure.encoding : "UTF-16") +
               "; save it as UTF-8";
    case WalkProblem::kTooManyPoints: return "more waypoints than one file can hold";
    case WalkProblem::kNone:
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

// For kinds of wpt alone and a text with 2 rte holding 40 rtept, held gets one entry and absent
// gets "trk", which is then not shown: absent matters only when held stays empty.
std::string DescribeTextWithoutWaypoints(const char* begin, const char* end, uint8_t kinds)
{
    const ElementCounts counts = CountElements(begin, end);
    std::string text = "no " + PointKindNames(kinds) + " elements; it holds ";
    if (counts.elements == 0) return text + "no elements at all";
    // What there is instead; the waypoints only when they were not asked for.
    std::vector<std::string> held;
    std::vector<std::string> absent;
    if ((kinds & kWaypointElements) == 0) {
        (counts.waypoints > 0 ? held : absent)
            .push_back(counts.waypoints > 0 ? WithThousands(counts.waypoints) + " wpt" : "wpt");
    }
    if (counts.routes > 0) {
        held.push_back(WithThousands(counts.routes) + " rte with " + WithThousands(counts.routePoints) + " rtept");
    } else {
        absent.push_back("rte");
    }
    if (counts.tracks > 0) {
        held.push_back(WithThousands(counts.tracks) + " trk with " + WithThousands(counts.trackPoints) + " trkpt");
    } else {
        absent.push_back("trk");
    }
    // With nothing held there are neither routes nor tracks, so absent has at least those two
    // names.
    if (held.empty()) return text + "no " + JoinedList(absent, " or ") + " elements either";
    return text + JoinedList(held, " and ");
}

std::string DescribeSkippedWaypoint(const SkippedWaypoint& skipped)
{
    // Comes first, as a missing attribute also has the reading kNotANumber and would be told as a
    // bad number with an empty value. When both are missing, AddPoint notes lon.
    if (skipped.missing) {
        return std::string("the ") + kPointNouns[skipped.kind] + " has no " + (skipped.latitude ? "lat" : "lon") +
               " attribute";
    }
    std::string what = std::string(skipped.latitude ? "lat" : "lon") + " \"" + Quoted(skipped.value) + "\" ";
    if (skipped.reading == DecimalReading::kBeyondRange) {
        return what + (skipped.latitude ? "is outside -90 to 90" : "is outside -180 to 180");
    }
    // What is left is kNotANumber, since readable positions are not noted as skipped.
    return what + "is not a decimal number";
}
