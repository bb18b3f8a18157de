/*
 * Keeps a hash index and per-tag counts in step with a list of tags that other code may change.
 * Noting, querying and merging go through IndexList first, which compares revisions and rebuilds
 * only on a difference. Place i in waypoints and lastRecord belongs to item i of the list.
 */
#include "gpx/templates/missing_tags.h"

#include <cstring>

namespace {

void IndexList(MissingTags& tags)
{
    if (tags.indexedRevision == tags.list.Revision()) return;
    const size_t count = static_cast<size_t>(tags.list.Count());
    tags.texts.clear();
    tags.index.Clear();
    // The list holds no counts, so a rebuild starts them again at zero; -1 stands for no record
    // counted yet.
    tags.waypoints.assign(count, 0);
    tags.lastRecord.assign(count, -1);
    for (int32_t i = 0; i < tags.list.Count(); ++i) {
        const char* tag = tags.list.ItemAt(i);
        // Ranges are kept as offsets because texts may move as it grows.
        size_t offset = tags.texts.size();
        tags.texts += tag;
        tags.index.InsertRange(tags.hashBase, tags.texts.data(), offset, std::strlen(tag), static_cast<uint32_t>(i));
    }
    tags.indexedRevision = tags.list.Revision();
}

}  // namespace

size_t NoteMissingTag(MissingTags& tags, const char* tag, int32_t length, int32_t record)
{
    IndexList(tags);
    const uint32_t* found = tags.index.FindRange(tags.hashBase, tags.texts.data(), tag, static_cast<size_t>(length));
    size_t entry;
    if (found != nullptr) {
        entry = *found;
    } else {
        entry = static_cast<size_t>(tags.list.Count());
        size_t offset = tags.texts.size();
        tags.texts.append(tag, static_cast<size_t>(length));
        tags.list.AddRange(tag, length);
        tags.index.InsertRange(tags.hashBase, tags.texts.data(), offset, static_cast<size_t>(length),
                               static_cast<uint32_t>(entry));
        tags.waypoints.push_back(0);
        tags.lastRecord.push_back(-1);
        // Taking over the revision after our own addition spares the next call a rebuild, which
        // would zero the counts.
        tags.indexedRevision = tags.list.Revision();
    }
    // Only the last record is remembered, so a record's notes must come together: 4, 4, 5 counts
    // two, but 4, 5, 4 counts three.
    if (tags.lastRecord[entry] != record) {
        tags.lastRecord[entry] = record;
        ++tags.waypoints[entry];
    }
    return entry;
}

int32_t WaypointsLackingTag(MissingTags& tags, int32_t entry)
{
    IndexList(tags);
    return entry >= 0 && static_cast<size_t>(entry) < tags.waypoints.size() ? tags.waypoints[static_cast<size_t>(entry)]
                                                                            : 0;
}

void MergeMissingTags(MissingTags& tags, MissingTags& from, int32_t made)
{
    IndexList(from);
    for (int32_t i = 0; i < from.list.Count(); ++i) {
        const char* tag = from.list.ItemAt(i);
        const int32_t length = static_cast<int32_t>(std::strlen(tag));
        // Its last record counts it once as a record of tags; the others are added to that count.
        const size_t entry = NoteMissingTag(tags, tag, length, made + from.lastRecord[static_cast<size_t>(i)]);
        // With a count of 3 in from, the call above adds 1 and this adds 2.
        tags.waypoints[entry] += from.waypoints[static_cast<size_t>(i)] - 1;
    }
}
