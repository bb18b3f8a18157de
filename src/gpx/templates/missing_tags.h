// The tags of placeholders that matched nothing: each once, in the order first noted, in the list
// the messages show, with how many waypoints lacked each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpx/scanner/tag_table.h"
#include "support/string_list.h"

// An index beside the list finds a tag in constant time, so that a file whose every waypoint
// lacks thousands of tags stays linear. It follows the list's revision: a list changed from
// outside (cleared between runs, say) is indexed anew at the next call.
struct MissingTags {
    MissingTags(StringList& tagList, uint64_t tagHashBase) : list(tagList), hashBase(tagHashBase) {}
    StringList& list;
    const uint64_t hashBase;          // the index's
    std::string texts;                // the tags end to end: what index's ranges point into
    TagTable index;                   // tag -> its place in the list
    std::vector<int32_t> waypoints;   // per tag: how many waypoints lacked it
    std::vector<int32_t> lastRecord;  // per tag: the last record counted, so that twice counts once
    uint64_t indexedRevision = 0;     // the list's revision the index holds
};

// Adds the tag to the list unless an equal one is there already, and counts record (a number that
// tells waypoints apart) as lacking it; constant time. Its place in the list.
size_t NoteMissingTag(MissingTags& tags, const char* tag, int32_t length, int32_t record);
// The tags of from, with their counts, added to tags as if noted after every one there: from's
// records count as numbers after made, so that none is taken for one counted already.
void MergeMissingTags(MissingTags& tags, MissingTags& from, int32_t made);
// How many waypoints lacked entry number entry of the list.
int32_t WaypointsLackingTag(MissingTags& tags, int32_t entry);
