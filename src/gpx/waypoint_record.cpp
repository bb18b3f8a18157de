/*
 * Appends zeroed records to a growing heap block and frees it; an append may move the block, so
 * earlier record pointers don't outlast it.
 */
#include "gpx/waypoint_record.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

WaypointRecord* AddZeroedRecord(WaypointTableData& table)
{
    if (table.recordCount == table.capacity) {
        // Keeps the next line within int32_t; from empty, capacity goes 0, 16, 48, 112.
        if (table.capacity > (INT32_MAX - 16) / 2) return nullptr;
        int32_t grown = table.capacity * 2 + 16;
        // On a 32-bit system the byte count would wrap long before the count does.
        if (static_cast<size_t>(grown) > SIZE_MAX / sizeof(WaypointRecord)) return nullptr;
        void* block = ResizeHeapBlock(table.records, sizeof(WaypointRecord) * static_cast<size_t>(grown));
        if (block == nullptr) return nullptr;
        PreferLargePages(block, sizeof(WaypointRecord) * static_cast<size_t>(grown));
        table.records = static_cast<WaypointRecord*>(block);
        table.capacity = grown;
    }
    WaypointRecord* record = &table.records[table.recordCount++];
    std::memset(record, 0, sizeof *record);
    return record;
}

void ReleaseRecords(WaypointTableData& table)
{
    std::free(table.records);
    // Zeroing all three fields lets the next append start afresh, and a repeated release only
    // frees null.
    table.records = nullptr;
    table.recordCount = 0;
    table.capacity = 0;
}
