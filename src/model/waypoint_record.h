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

// A point as the table keeps it: the head below, then its five texts back to back, each as long
// as it is and without its NUL, so that a point takes little more than its texts.
struct PackedPoint {
    int32_t x, y;
    uint16_t icon, kind;
    uint8_t lengths[kTextFieldCount];  // of the texts, in template order
};
static_assert(sizeof(WaypointRecord::category) < 256 && sizeof(WaypointRecord::info1) < 256,
              "a text's length fits a byte");
inline const char* PackedText(const PackedPoint& point, int k)
{
    const char* at = reinterpret_cast<const char*>(&point + 1);
    for (int j = 0; j < k; ++j) at += point.lengths[j];
    return at;
}
// The texts' bytes together, without separators.
inline int32_t PackedTextsLength(const PackedPoint& point)
{
    int32_t length = 0;
    for (uint8_t n : point.lengths) length += n;
    return length;
}
// The record the point was packed from, zero-filled past every text's NUL.
WaypointRecord UnpackRecord(const PackedPoint& point);

// The points in document order, as pointers into blocks of packed points the table owns; the
// pointers alone move, as a table grows or is put in another order.
struct WaypointTableData {
    PackedPoint** records = nullptr;
    int32_t recordCount = 0;
    int32_t capacity = 0;
    size_t packedBytes = 0;  // what the points added so far take in their blocks
    char* blocks = nullptr;  // the newest block of points; each begins with the one before
    char* free = nullptr;    // where the next point goes in the newest block
    size_t room = 0;         // bytes from there to that block's end
    size_t blockBytes = 0;   // the newest block's size
};

// Room for capacity records in all, so that adding up to that many never moves the table; false
// (the table unchanged) when memory runs out.
bool ReserveRecords(WaypointTableData& table, int32_t capacity);
// For a large text of textBytes, room up front for one waypoint per 256 bytes: the table then
// seldom moves. A hint: when the room cannot be had, the table grows as records come.
void ReserveRecordsForText(WaypointTableData& table, size_t textBytes);
// Room for bytes of packed points up front (a hint: false, the table unchanged, when it cannot be
// had), so that a table filled on another thread need not grow its blocks there.
bool ReservePointBytes(WaypointTableData& table, size_t bytes);
// What a point with texts of this many bytes in all takes in its block.
size_t PackedPointBytes(size_t textBytes);
// The filled record packed and added at the end of the table, or null when memory runs out.
PackedPoint* AddRecord(WaypointTableData& table, const WaypointRecord& record);
// Adds the records of part at the end of the table, and takes over the blocks that hold them:
// part is left empty. False (both unchanged) when memory runs out.
bool AdoptRecords(WaypointTableData& table, WaypointTableData& part);
void ReleaseRecords(WaypointTableData& table);
