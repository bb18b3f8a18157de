#include "gpx/collection/point_repeats.h"

#include <cstring>

#include "gpx/scanner/tag_hash.h"

size_t PointRepeats::Hash::operator()(int32_t index) const
{
    const WaypointRecord& record = table->records[index];
    const int32_t position[2] = {record.x, record.y};
    uint64_t hash = HashTagBytes(base, 0, reinterpret_cast<const char*>(position), sizeof position);
    for (int k = 0; k < kTextFieldCount; ++k) {
        const char* text = TextField(record, k);
        // The NUL ends each text, so that no two ways of cutting the same bytes hash alike.
        hash = HashTagBytes(base, hash, text, static_cast<int64_t>(strnlen(text, kTextFields[k].size - 1)) + 1);
    }
    return static_cast<size_t>(hash);
}

bool PointRepeats::Equal::operator()(int32_t a, int32_t b) const
{
    const WaypointRecord& first = table->records[a];
    const WaypointRecord& second = table->records[b];
    if (first.x != second.x || first.y != second.y) return false;
    for (int k = 0; k < kTextFieldCount; ++k) {
        if (std::strncmp(TextField(first, k), TextField(second, k), kTextFields[k].size) != 0) return false;
    }
    return true;
}

bool RepeatsAKeptPoint(PointRepeats& repeats, int32_t index) { return !repeats.kept.insert(index).second; }
