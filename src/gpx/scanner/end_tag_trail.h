// The end-tag trail: what the outermost search for an end tag saw, so that the searches nested
// inside it step through its end tags instead of reading the text again.
//
// The search for an end tag visits the text '<' by '<', jumping over complete sections (CDATA,
// comments, processing instructions). Searches that begin at the same '<' within the same bound
// visit the same places, and the walk's searches are nested inside one another: the outermost
// one is remembered as a trail (every end tag it passed and every section it jumped over), and
// the searches inside it only step through its end tags, so each byte is read once however deep
// the nesting. For
//
//   <gpx><trk><trkseg><trkpt><ele>5</ele></trkpt></trkseg></trk></gpx>
//
// gpx's search reads the text and leaves the trail "</ele>", "</trkpt>", "</trkseg>", "</trk>",
// "</gpx>" (its stop); trk's search steps to the first "</trk>" on it, trkseg's and trkpt's do the
// same for their names, and ele, a leaf, is closed by the first '<' behind its start tag.
//
// A search can start inside a section that the trail jumped over, when the section began inside
// a start tag: '<b x="<![CDATA[">' is an attribute to the walk, but the outer search jumped from
// there to the next "]]>". Such a search reads the text itself and is remembered as a trail of
// its own, on a stack above the first, until its path meets the path of the trail below (a '<'
// that both visit); from there on the two paths are one, and it follows the trail below. So
//
//   <r><b x="<![CDATA["><c></c></b>]]><n1><n2>...</n2></n1></r>
//
// gives the trail of r's search (it jumps from "<![CDATA[" to "]]>" and then passes "</n2>",
// "</n1>" and stops at "</r>"), a trail for b's search (it passes "</c>" and stops at "</b>"),
// and n1's and n2's searches follow the first trail again. A search whose bound is not on the
// trail's path reads the text itself, and so does every later one inside the same trail.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gpx/scanner/byte_search.h"
#include "gpx/scanner/chunked_list.h"
#include "gpx/scanner/markup_names.h"
#include "gpx/scanner/tag_table.h"
#include "support/text_view.h"

// Chunks of 4 MiB, two large pages each.
using OffsetList = ChunkedList<uint32_t, 20>;
using KeyList = ChunkedList<uint8_t, 22>;
static_assert(OffsetList::kChunkBytes == size_t(4) << 20 && KeyList::kChunkBytes == size_t(4) << 20,
              "a chunk is two large pages");

constexpr uint32_t kNoEntry = UINT32_MAX;

struct EndTagTrail {
    bool broken = false;
    const char* stop = nullptr;    // where its search ended: its end tag's '<', or its bound
    const char* latest = nullptr;  // the latest search start that used the trail
    uint32_t mergedAt = 0;         // kNoEntry, or where its path met the one of the trail below
    OffsetList endTags;            // offsets of every "</" visited, before mergedAt; the stop among them
    KeyList endTagKeys;            // the key of each one's name
    OffsetList sections;           // offset pairs [begin, end) of every section jumped over
    size_t nextEndTag = 0;         // the first entry at or after latest
    size_t nextSection = 0;
    const char* bound = nullptr;  // the bound the remembered search had
    // Deep nesting makes every level step through the end tags of the levels inside it. Once the
    // steps add up to more than a realistic depth gives (16 per end tag), the trail is indexed by
    // name: each entry links to the next one of the same name, and a table keeps, per name, the
    // first entry at or after latest. Searches then cost one look-up, and the walk stays linear.
    size_t steps = 0;
    bool named = false;
    std::vector<uint32_t> nextSameName;  // per entry: the next entry of its name, or kNoEntry
    TagTable firstOfName;                // per name (a range of the text): its first entry not yet passed, or kNoEntry
};

// The trails of one text: trails[0] is the outermost; each one above met, or may meet, the
// path of the one below it. Trails from count on keep their memory for the next ones.
struct TrailStack {
    TrailStack(const char* begin, uint64_t tagHashBase) : base(begin), hashBase(tagHashBase) {}
    const char* base;   // offsets count from here
    uint64_t hashBase;  // of the names' table
    std::vector<std::unique_ptr<EndTagTrail>> trails;
    size_t count = 0;
    // More nested detours than nesting levels cannot happen; past this, searches read the text.
    static constexpr size_t kMostTrails = 300;
};

// A new trail on top of the stack, for a search of [content, end).
EndTagTrail& PushTrail(TrailStack& stack, const char* content, const char* end);

// A byte drawn from a name, the same for the same name. End tags are remembered with the key of
// their name, and a search passes over those of other keys sixteen at a time, without reading
// their offsets or the text.
inline uint8_t NameKey(const TextView& name)
{
    if (name.Empty()) return 0;
    const unsigned length = static_cast<unsigned>(name.Length());
    const unsigned first = static_cast<unsigned char>(name.begin[0]);
    const unsigned last = static_cast<unsigned char>(name.end[-1]);
    return static_cast<uint8_t>(length * 37u + first * 7u + last);
}

// The first index in [i, last) whose key is key, or last; over the chunks of a list of keys.
template <typename Keys>
[[gnu::always_inline]] inline size_t NextWithKey(const Keys& keys, size_t i, size_t last, uint8_t key)
{
#ifdef ZENDRO_COUNT_VISITS
    for (size_t k = i; k < last; ++k) {
        if (keys[k] == key || k + 1 == last) {
            COUNT_VISITS(k - i + 1);
            break;
        }
    }
#endif
    while (i < last) {
        size_t length = 0;
        const uint8_t* run = keys.Run(i, last, length);
        const size_t found = FindByte(run, length, key);
        if (found != length) return i + found;
        i += length;
    }
    return last;
}

// What the search being remembered passes, in the order it passes them: a section [begin, end)
// it jumped over, and an end tag by its '<' and its name. Inlined: the raw search records every
// end tag it passes.
[[gnu::always_inline]] inline void RecordSection(const TrailStack& stack, EndTagTrail& trail, const char* begin,
                                                 const char* end)
{
    trail.sections.push_back(static_cast<uint32_t>(begin - stack.base));
    trail.sections.push_back(static_cast<uint32_t>(end - stack.base));
}
[[gnu::always_inline]] inline void RecordEndTag(const TrailStack& stack, EndTagTrail& trail, const char* tag,
                                                const TextView& name)
{
    trail.endTags.push_back(static_cast<uint32_t>(tag - stack.base));
    trail.endTagKeys.push_back(NameKey(name));
}

// The '<' of a remembered end tag or section start, as an offset: whether the trail's path visited it.
bool TrailVisits(const EndTagTrail& trail, uint32_t at);

// The trail among trails[0..t] whose own entries hold what lies at offset at: below a trail that
// met the path of the one under it, that one.
inline size_t TrailHolding(const TrailStack& stack, size_t t, uint32_t at)
{
    while (t > 0 && stack.trails[t]->mergedAt != kNoEntry && at >= stack.trails[t]->mergedAt) --t;
    return t;
}

void IndexTrailByName(const TrailStack& stack, EndTagTrail& trail);
// The first remembered end tag of this name at or after from, as an offset; kNoEntry for none.
uint32_t NextEndTagNamed(const TrailStack& stack, EndTagTrail& trail, const TextView& name, uint32_t from);

// What following a trail found: the '<' of the end tag and the end of its name, or tag null when
// the bound comes first (the element surely has no end tag).
struct EndTagHit {
    const char* tag;
    const char* nameEnd;
};

enum : int { kTrailCannot, kTrailAnswered, kTrailInsideSection, kTrailPassesOn };

// Once the trail is indexed, past this many end tags of other names a search looks its name up.
constexpr size_t kStepsBeforeLookUp = 64;

// The search for name's end tag along one trail's own entries, from the '<' at fromText on, up to
// end. kTrailAnswered: found (or surely absent); kTrailPassesOn: not among the entries before the
// trail met the one below, whose path goes on from mergedAt; kTrailInsideSection: fromText lies
// inside a section the trail jumped over; kTrailCannot: the bound is off the trail's path.
// Inlined: it runs once for nearly every element of a large file.
[[gnu::always_inline]] inline int FollowTrail(const TrailStack& stack, EndTagTrail& trail, const char* fromText,
                                              const char* end, const TextView& name, EndTagHit& hit)
{
    if (trail.broken) return kTrailCannot;
    const char* base = stack.base;
    uint32_t from = static_cast<uint32_t>(fromText - base);
    while (trail.nextSection < trail.sections.size() && trail.sections[trail.nextSection + 1] <= from) {
        trail.nextSection += 2;
        COUNT_VISITS(1);
    }
    if (trail.nextSection < trail.sections.size() && trail.sections[trail.nextSection] < from) {
        return kTrailInsideSection;
    }
    while (trail.nextEndTag < trail.endTags.size() && trail.endTags[trail.nextEndTag] < from) {
        ++trail.nextEndTag;
        COUNT_VISITS(1);
    }
    const bool merged = trail.mergedAt != kNoEntry;
    uint32_t bound = static_cast<uint32_t>(end - base);
    if (!trail.named && trail.steps > 16 * trail.endTags.size() + 1024) IndexTrailByName(stack, trail);
    size_t last = trail.named ? std::min(trail.endTags.size(), trail.nextEndTag + kStepsBeforeLookUp)
                              : trail.endTags.size();
    // The search stops at the first entry at or behind its bound, or at the first one of its
    // name. Only an entry with the name's key can be of that name: the names were read within the
    // remembered bound, and no name read before one of the end tags runs into it, so they read the
    // same within any bound the trail can answer for (its stop or one of its end tags). Entries
    // of other keys are passed over without reading their offsets or the text, except to find
    // where the bound lies among them.
    const uint8_t key = NameKey(name);
    const size_t first = trail.nextEndTag;
    for (size_t i = first; i < last;) {
        const size_t candidate = NextWithKey(trail.endTagKeys, i, last, key);
        const size_t passed = candidate < last ? candidate : last - 1;
        if (trail.endTags[passed] >= bound) {
            const size_t behind = trail.endTags.LowerBound(i, passed, bound);
            trail.steps += behind - first + 1;
            if (trail.endTags[behind] != bound) return kTrailCannot;
            hit = {nullptr, nullptr};
            return kTrailAnswered;
        }
        if (candidate == last) break;
        const char* s = base + trail.endTags[candidate];
        const char* nameEnd = MatchEndTagNamed(s, end, name);
        if (nameEnd != nullptr) {
            trail.steps += candidate - first + 1;
            hit = {s, nameEnd};
            return kTrailAnswered;
        }
        i = candidate + 1;
    }
    trail.steps += last - first;
    if (last < trail.endTags.size()) {
        // Every bound the walk passes down is one of the trail's end tags or its stop, so the
        // first end tag of this name before the bound is the one a reading of the text finds.
        uint32_t at = NextEndTagNamed(stack, trail, name, from);
        if (at < bound) {
            const char* s = base + at;
            const char* nameEnd = MatchEndTagNamed(s, end, name);
            if (nameEnd == nullptr) return kTrailCannot;
            hit = {s, nameEnd};
            return kTrailAnswered;
        }
        if (merged && bound >= trail.mergedAt) return kTrailPassesOn;
        if (end != trail.stop && !trail.endTags.Holds(trail.nextEndTag, bound)) return kTrailCannot;
        hit = {nullptr, nullptr};
        return kTrailAnswered;
    }
    if (merged && bound >= trail.mergedAt) return kTrailPassesOn;
    if (end != trail.stop) return kTrailCannot;
    hit = {nullptr, nullptr};
    return kTrailAnswered;
}

// The search along trails[t] and, where it passes on, the trails below it.
int FollowTrails(const TrailStack& stack, size_t t, const char* from, const char* end, const TextView& name,
                 EndTagHit& hit);
