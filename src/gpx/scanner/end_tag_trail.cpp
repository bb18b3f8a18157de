/*
 * Keeps the stack of remembered end-tag searches and answers nested searches from it. PushTrail
 * readies an empty trail, whose lists must then be filled in ascending offsets, since look-ups
 * halve them. FollowTrails starts at the trail holding the search's start and moves down the stack
 * where paths met. IndexTrailByName has to run before NextEndTagNamed, which uses up the table it
 * builds.
 */
#include "gpx/scanner/end_tag_trail.h"

EndTagTrail& PushTrail(TrailStack& stack, const char* content, const char* end)
{
    if (stack.trails.size() == stack.count) stack.trails.push_back(std::make_unique<EndTagTrail>());
    EndTagTrail& trail = *stack.trails[stack.count++];
    trail.broken = false;
    trail.latest = content;
    trail.stop = end;
    trail.bound = end;
    trail.mergedAt = kNoEntry;
    trail.endTags.clear();
    trail.endTagKeys.clear();
    trail.sections.clear();
    trail.nextEndTag = trail.nextSection = 0;
    trail.steps = 0;
    // The links and name table of an earlier use stay stale here; IndexTrailByName rebuilds both
    // before they are read.
    trail.named = false;
    return trail;
}

bool TrailVisits(const EndTagTrail& trail, uint32_t at)
{
    if (trail.endTags.Holds(0, at)) return true;
    size_t first = 0, last = trail.sections.size() / 2;  // over the pairs' begins
    while (first < last) {
        size_t middle = first + (last - first) / 2;
        if (trail.sections[2 * middle] < at)
            first = middle + 1;
        else
            last = middle;
    }
    // Only a section's begin counts: with pairs 10-20 and 40-50, 40 is visited but 15 is not.
    return first < trail.sections.size() / 2 && trail.sections[2 * first] == at;
}

// The name of a remembered end tag, read as the remembered search read it.
static TextView TrailEndTagName(const TrailStack& stack, const EndTagTrail& trail, uint32_t at)
{
    return EndTagNameAt(stack.base + at, trail.bound);
}

void IndexTrailByName(const TrailStack& stack, EndTagTrail& trail)
{
    const char* base = stack.base;
    const size_t count = trail.endTags.size();
    trail.nextSameName.assign(count, kNoEntry);
    trail.firstOfName.Clear();
    // Backwards, so that each name ends up with its first entry.
    COUNT_VISITS(count);
    for (size_t i = count; i-- > 0;) {
        TextView name = TrailEndTagName(stack, trail, trail.endTags[i]);
        size_t length = static_cast<size_t>(name.Length());
        uint32_t* first = trail.firstOfName.FindRange(stack.hashBase, base, name.begin, length);
        if (first != nullptr) {
            // For the names a, b, a, entry 0 links to 2 and the table ends with a at 0, b at 1.
            trail.nextSameName[i] = *first;
            *first = static_cast<uint32_t>(i);
        } else {
            trail.firstOfName.InsertRange(stack.hashBase, base, static_cast<size_t>(name.begin - base), length,
                                          static_cast<uint32_t>(i));
        }
    }
    trail.named = true;
}

uint32_t NextEndTagNamed(const TrailStack& stack, EndTagTrail& trail, const TextView& name, uint32_t from)
{
    uint32_t* next = trail.firstOfName.FindRange(stack.hashBase, stack.base, name.begin,
                                                 static_cast<size_t>(name.Length()));
    if (next == nullptr) return kNoEntry;
    // This moves the table's own entry, so passed end tags are gone for later calls: from must not
    // go back until the trail is indexed again.
    while (*next != kNoEntry && trail.endTags[*next] < from) {
        *next = trail.nextSameName[*next];
        COUNT_VISITS(1);
    }
    return *next != kNoEntry ? trail.endTags[*next] : kNoEntry;
}

int FollowTrails(const TrailStack& stack, size_t t, const char* from, const char* end, const TextView& name,
                 EndTagHit& hit)
{
    const char* base = stack.base;
    t = TrailHolding(stack, t, static_cast<uint32_t>(from - base));
    for (;;) {
        int answer = FollowTrail(stack, *stack.trails[t], from, end, name, hit);
        if (answer != kTrailPassesOn) return answer;
        from = base + stack.trails[t]->mergedAt;
        // Only a trail with mergedAt set passes on, so the bottom trail must never have one, or t
        // - 1 would wrap.
        t = TrailHolding(stack, t - 1, stack.trails[t]->mergedAt);
    }
}
