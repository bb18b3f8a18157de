#include "model/waypoint_record.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

bool ReserveRecords(WaypointTableData& table, int32_t capacity)
{
    if (capacity <= table.capacity) return true;
    // On a 32-bit system the byte count would wrap long before the count does.
    if (static_cast<size_t>(capacity) > SIZE_MAX / sizeof(WaypointRecord)) return false;
    const size_t bytes = sizeof(WaypointRecord) * static_cast<size_t>(capacity);
    // Resized, not allocated anew: a table that outgrows its room is moved by realloc, which
    // need not copy it.
    void* block = ResizeBlock(table.records, bytes);
    if (block == nullptr) return false;
    table.records = static_cast<WaypointRecord*>(block);
    table.capacity = capacity;
    return true;
}

void ReserveRecordsForText(WaypointTableData& table, size_t textBytes)
{
    constexpr size_t kTextBytesPerWaypoint = 256;      // a realistic waypoint takes 150 to 400
    constexpr size_t kSmallestRoom = size_t(4) << 20;  // a smaller table moves cheaply
    constexpr size_t kLargestRoom = sizeof(void*) < 8 ? size_t(256) << 20 : SIZE_MAX;
    // Added to what the table holds already: the texts of several files may fill one table.
    size_t capacity = textBytes / kTextBytesPerWaypoint;
    if (capacity * sizeof(WaypointRecord) < kSmallestRoom) return;
    capacity += static_cast<size_t>(table.recordCount);
    capacity = std::min(capacity, kLargestRoom / sizeof(WaypointRecord));
    if (capacity > INT32_MAX / 2) capacity = INT32_MAX / 2;
    ReserveRecords(table, static_cast<int32_t>(capacity));
}

WaypointRecord* AddZeroedRecord(WaypointTableData& table)
{
    if (table.recordCount == table.capacity) {
        if (table.capacity > (INT32_MAX - 16) / 2) return nullptr;
        if (!ReserveRecords(table, table.capacity * 2 + 16)) return nullptr;
    }
    WaypointRecord* record = &table.records[table.recordCount++];
    std::memset(record, 0, sizeof *record);
    return record;
}

void ReleaseRecords(WaypointTableData& table)
{
    std::free(table.records);
    table.records = nullptr;
    table.recordCount = 0;
    table.capacity = 0;
}
