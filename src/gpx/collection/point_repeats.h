// The points kept so far, found by position and texts, to leave out one that repeats them.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "model/waypoint_record.h"

// Records of one table by their place in it, hashed under a base drawn for the process, so that
// no file can be made whose points all collide.
struct PointRepeats {
    struct Hash {
        const WaypointTableData* table;
        uint64_t base;
        size_t operator()(int32_t index) const;
    };
    struct Equal {
        const WaypointTableData* table;
        bool operator()(int32_t a, int32_t b) const;
    };
    PointRepeats(const WaypointTableData& records, uint64_t hashBase)
        : kept(64, Hash{&records, hashBase}, Equal{&records})
    {
    }
    std::unordered_set<int32_t, Hash, Equal> kept;
};

// Whether the record at index has the map position and the five texts of one kept before it;
// when not, it is kept from now on. Constant time on average.
bool RepeatsAKeptPoint(PointRepeats& repeats, int32_t index);
