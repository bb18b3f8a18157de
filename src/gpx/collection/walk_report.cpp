#include "gpx/collection/walk_report.h"

#include <cstring>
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
        if (!element.innerText.Empty() && !element.textOnly && level < kMaximumWalkLevel) {
            CountLevel(element.innerText.begin, element.innerText.end, level + 1, cache, counts);
        }
    }
}

}  // namespace

ElementCounts CountElements(const char* begin, const char* end)
{
    ElementCounts counts;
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
        if (*p == '\n' || (*p == '\r' && !(p + 1 < at && p[1] == '\n'))) {
            ++position.line;
            lineStart = p + 1;
        }
    }
    position.column = (at - lineStart) + 1;
    return position;
}

namespace {

// A light reading of the whole text as XML nests it, for a file that the reader's rules refused
// with a missing end tag: whether it ends with elements still open (cut short), or nests deeper
// than the walk goes while every element is closed. One pass, a stack of the open start tags.
struct NestingFinding {
    const char* openAtEnd = nullptr;  // the innermost element still open where the text ends
    TextView openName;
    const char* tooDeep = nullptr;  // the first element whose content lies too deep
    bool mismatched = false;        // an end tag that closes no open element: the rules' message stands
};

bool IsNameByte(char c) { return static_cast<unsigned char>(c) > 0x20 && c != '>' && c != '/'; }

NestingFinding FollowNesting(const char* begin, const char* end)
{
    struct Open {
        const char* at;
        TextView name;
    };
    std::vector<Open> open;
    NestingFinding finding;
    for (const char* p = begin; p < end;) {
        p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (p == nullptr) break;
        int32_t skip = 0;
        if ((skip = CommentLength(p, end)) > 0 || (skip = CdataSectionLength(p, end)) > 0 ||
            (skip = ProcessingInstructionLength(p, end)) > 0) {
            p += skip;
            continue;
        }
        if (end - p >= 2 && p[1] == '!') {
            skip = DeclarationLength(p, end);
            p += skip > 0 ? skip : 2;
            continue;
        }
        const bool closing = end - p >= 2 && p[1] == '/';
        const char* name = p + (closing ? 2 : 1);
        const char* q = name;
        while (q < end && IsNameByte(*q)) ++q;
        const TextView tag{name, q};
        // To the '>' of the tag, past quoted values.
        char quote = 0;
        while (q < end && (quote != 0 || *q != '>')) {
            if (quote != 0 && *q == quote) {
                quote = 0;
            } else if (quote == 0 && (*q == '"' || *q == '\'')) {
                quote = *q;
            }
            ++q;
        }
        if (q >= end) break;  // a tag that never ends: the reader says so itself
        if (closing) {
            if (open.empty() || !(open.back().name == tag)) {
                finding.mismatched = true;
                return finding;
            }
            open.pop_back();
        } else if (tag.Length() > 0 && q[-1] != '/') {
            // The whole text is level 1: an element with 256 open around it lies where the walk
            // stops, inside the content of the 256th.
            if (open.size() == static_cast<size_t>(kMaximumWalkLevel) && finding.tooDeep == nullptr) {
                finding.tooDeep = open.back().at;
            }
            open.push_back({p, tag});
        }
        p = q + 1;
    }
    if (!open.empty()) {
        finding.openAtEnd = open.back().at;
        finding.openName = open.back().name;
    }
    return finding;
}

}  // namespace

std::string ExplainWalkFailure(const char* begin, const char* end, const WalkFailure& failure, const char** at)
{
    *at = failure.at;
    if (failure.problem == WalkProblem::kMalformed && failure.scan.problem == ScanProblem::kNoEndTag) {
        const NestingFinding finding = FollowNesting(begin, end);
        if (!finding.mismatched && finding.openAtEnd != nullptr) {
            // A file cut short: where the text ends, and what is still open there.
            *at = end;
            const TextPosition opened = PositionIn(begin, finding.openAtEnd);
            return "the file ends at line " + std::to_string(PositionIn(begin, end).line) + " inside <" +
                   Quoted(finding.openName) + "> opened at " + std::to_string(opened.line) + ":" +
                   std::to_string(opened.column);
        }
        if (!finding.mismatched && finding.tooDeep != nullptr) {
            *at = finding.tooDeep;
            return "nesting deeper than " + std::to_string(kMaximumWalkLevel) + " levels";
        }
    }
    return DescribeWalkFailure(failure);
}

std::string DescribeWalkFailure(const WalkFailure& failure)
{
    const std::string name = Quoted(failure.scan.Name());
    switch (failure.problem) {
    case WalkProblem::kTooDeep: return "nesting deeper than " + std::to_string(kMaximumWalkLevel) + " levels";
    case WalkProblem::kNulInText: return "a NUL byte inside the text";
    case WalkProblem::kUtf16:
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
    if (held.empty()) return text + "no " + JoinedList(absent, " or ") + " elements either";
    return text + JoinedList(held, " and ");
}

std::string DescribeSkippedWaypoint(const SkippedWaypoint& skipped)
{
    if (skipped.missing) {
        return std::string("the ") + kPointNouns[skipped.kind] + " has no " + (skipped.latitude ? "lat" : "lon") +
               " attribute";
    }
    std::string what = std::string(skipped.latitude ? "lat" : "lon") + " \"" + Quoted(skipped.value) + "\" ";
    if (skipped.reading == DecimalReading::kBeyondRange) {
        return what + (skipped.latitude ? "is outside -90 to 90" : "is outside -180 to 180");
    }
    return what + "is not a decimal number";
}
