// The fixed-size record of one waypoint, and the table of them all.
#pragma once

#include <cstddef>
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

// Every record is of this kind, a route or track point as much as a waypoint.
constexpr uint16_t kPointRecordKind = 3;

// The five text fields in template order: category, pointName, info1, info2, info3.
constexpr int kTextFieldCount = 5;
struct TextFieldPlace {
    size_t offset, size;
};
constexpr TextFieldPlace kTextFields[kTextFieldCount] = {
    {offsetof(WaypointRecord, category), sizeof(WaypointRecord::category)},
    {offsetof(WaypointRecord, pointName), sizeof(WaypointRecord::pointName)},
    {offsetof(WaypointRecord, info1), sizeof(WaypointRecord::info1)},
    {offsetof(WaypointRecord, info2), sizeof(WaypointRecord::info2)},
    {offsetof(WaypointRecord, info3), sizeof(WaypointRecord::info3)},
};
inline char* TextField(WaypointRecord& record, int k)
{
    return reinterpret_cast<char*>(&record) + kTextFields[k].offset;
}
inline const char* TextField(const WaypointRecord& record, int k)
{
    return reinterpret_cast<const char*>(&record) + kTextFields[k].offset;
}

// One contiguous block of records in document order. It grows geometrically,
// so adding a record copies the others only now and then, not every time.
struct WaypointTableData {
    WaypointRecord* records = nullptr;
    int32_t recordCount = 0;
    int32_t capacity = 0;
};

// Room for capacity records in all, so that adding up to that many never moves the table; false
// (the table unchanged) when memory runs out.
bool ReserveRecords(WaypointTableData& table, int32_t capacity);
// For a large text of textBytes, room up front for one waypoint per 256 bytes: the table then
// seldom moves (where a growing block is copied, as on Windows, every move copies it all and
// touches fresh pages), and where large pages back it they do so from the first record on. Room
// never used costs address space only; a 32-bit process has little to spare, so there the room
// is at most 256 MB. A hint: when the room cannot be had, the table grows as records come.
void ReserveRecordsForText(WaypointTableData& table, size_t textBytes);
// A zero-filled record added at the end of the table, or null when memory runs out.
WaypointRecord* AddZeroedRecord(WaypointTableData& table);
void ReleaseRecords(WaypointTableData& table);
