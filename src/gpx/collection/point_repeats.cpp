/*
 * Finds repeated points through a set of record indexes, whose hash and comparison read the
 * records in the table itself. A record must therefore be in the table before its index is looked
 * up, and stay unchanged while the set holds it.
 */
#include "gpx/collection/point_repeats.h"

#include <cstring>

#include "gpx/scanner/tag_hash.h"

size_t PointRepeats::Hash::operator()(int32_t index) const
{
    const PackedPoint& point = *table->records[index];
    // The lengths go with the texts, so that no two ways of cutting the same bytes hash alike.
    char head[2 * sizeof(int32_t) + kTextFieldCount];
    std::memcpy(head, &point.x, sizeof point.x);
    std::memcpy(head + sizeof point.x, &point.y, sizeof point.y);
    std::memcpy(head + 2 * sizeof(int32_t), point.lengths, kTextFieldCount);
    const uint64_t hash = HashTagBytes(base, 0, head, sizeof head);
    return static_cast<size_t>(HashTagBytes(base, hash, PackedText(point, 0), PackedTextsLength(point)));
}

bool PointRepeats::Equal::operator()(int32_t a, int32_t b) const
{
    const PackedPoint& first = *table->records[a];
    const PackedPoint& second = *table->records[b];
    // Lengths are compared before the texts, so that the first point's total holds for both.
    return first.x == second.x && first.y == second.y &&
           std::memcmp(first.lengths, second.lengths, kTextFieldCount) == 0 &&
           std::memcmp(PackedText(first, 0), PackedText(second, 0), static_cast<size_t>(PackedTextsLength(first))) == 0;
}

// A repeat is not inserted, so its index is free for the next record.
bool RepeatsAKeptPoint(PointRepeats& repeats, int32_t index) { return !repeats.kept.insert(index).second; }
