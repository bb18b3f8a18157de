// The fixed-size record of one waypoint, and the table of them all.
#pragma once

#include <cstdint>

struct WaypointRecord {
    int32_t x;      // easting in map units, from lon
    int32_t y;      // northing in map units, from lat
    uint16_t icon;  // low 16 bits of the icon number
    uint16_t kind;  // always 3 for a waypoint
    char category[64];
    char pointName[80];
    char info1[80];
    char info2[80];
    char info3[80];
};

constexpr uint16_t kWaypointKind = 3;

// One contiguous block of records in document order. It grows geometrically,
// so adding a record copies the others only now and then, not every time.
struct WaypointTableData {
    WaypointRecord* records = nullptr;
    int32_t recordCount = 0;
    int32_t capacity = 0;
};

// A zero-filled record added at the end of the table, or null when memory runs out.
WaypointRecord* AddZeroedRecord(WaypointTableData& table);
void ReleaseRecords(WaypointTableData& table);
