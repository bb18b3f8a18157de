#include "model/waypoint_record.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

// Blocks of points start small and double up to this, so that a small table stays small and a
// large one needs few blocks.
constexpr size_t kFirstBlockBytes = size_t(16) << 10;
constexpr size_t kLargestBlockBytes = size_t(1) << 20;
constexpr size_t kBlockLinkBytes = alignof(std::max_align_t);  // the link to the block before
constexpr size_t kPointerBytes = sizeof(void*);                // of each point's place in the table

char* BlockBefore(char* block)
{
    char* before;
    std::memcpy(&before, block, sizeof before);
    return before;
}

void LinkBlock(char* block, char* before) { std::memcpy(block, &before, sizeof before); }

// A new newest block with room for at least bytes; false when memory runs out.
bool AddBlock(WaypointTableData& table, size_t bytes)
{
    size_t size = table.blocks == nullptr ? kFirstBlockBytes : std::min(2 * table.blockBytes, kLargestBlockBytes);
    size = std::max({size, kFirstBlockBytes, bytes + kBlockLinkBytes});
    char* block = static_cast<char*>(AllocateBlock(size));
    if (block == nullptr) return false;
    LinkBlock(block, table.blocks);
    table.blocks = block;
    table.free = block + kBlockLinkBytes;
    table.room = size - kBlockLinkBytes;
    table.blockBytes = size;
    return true;
}

// A field read up to its NUL, never past the field.
size_t FieldLength(const WaypointRecord& record, int k)
{
    const char* field = TextField(record, k);
    const void* nul = std::memchr(field, '\0', kTextFields[k].size);
    return nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - field) : kTextFields[k].size;
}

}  // namespace

size_t PackedPointBytes(size_t textBytes)
{
    // Each point begins where its head may.
    const size_t bytes = sizeof(PackedPoint) + textBytes;
    return (bytes + alignof(PackedPoint) - 1) / alignof(PackedPoint) * alignof(PackedPoint);
}

bool ReservePointBytes(WaypointTableData& table, size_t bytes)
{
    return table.room >= bytes || (bytes < SIZE_MAX - kBlockLinkBytes && AddBlock(table, bytes));
}

WaypointRecord UnpackRecord(const PackedPoint& point)
{
    WaypointRecord record;
    std::memset(&record, 0, sizeof record);
    record.x = point.x;
    record.y = point.y;
    record.icon = point.icon;
    record.kind = point.kind;
    for (int k = 0; k < kTextFieldCount; ++k) std::memcpy(TextField(record, k), PackedText(point, k), point.lengths[k]);
    return record;
}

bool ReserveRecords(WaypointTableData& table, int32_t capacity)
{
    if (capacity <= table.capacity) return true;
    // On a 32-bit system the byte count would wrap long before the count does.
    if (static_cast<size_t>(capacity) > SIZE_MAX / kPointerBytes) return false;
    void* block = ResizeBlock(table.records, kPointerBytes * static_cast<size_t>(capacity));
    if (block == nullptr) return false;
    table.records = static_cast<PackedPoint**>(block);
    table.capacity = capacity;
    return true;
}

void ReserveRecordsForText(WaypointTableData& table, size_t textBytes)
{
    constexpr size_t kTextBytesPerWaypoint = 256;      // a realistic waypoint takes 150 to 400
    constexpr size_t kSmallestRoom = size_t(1) << 20;  // a smaller table moves cheaply
    // Added to what the table holds already: the texts of several files may fill one table.
    size_t capacity = textBytes / kTextBytesPerWaypoint;
    if (capacity * kPointerBytes < kSmallestRoom) return;
    capacity += static_cast<size_t>(table.recordCount);
    if (capacity > INT32_MAX / 2) capacity = INT32_MAX / 2;
    ReserveRecords(table, static_cast<int32_t>(capacity));
}

PackedPoint* AddRecord(WaypointTableData& table, const WaypointRecord& record)
{
    if (table.recordCount == table.capacity) {
        if (table.capacity > (INT32_MAX - 16) / 2) return nullptr;
        if (!ReserveRecords(table, table.capacity * 2 + 16)) return nullptr;
    }
    size_t lengths[kTextFieldCount], textBytes = 0;
    for (int k = 0; k < kTextFieldCount; ++k) textBytes += lengths[k] = FieldLength(record, k);
    const size_t bytes = PackedPointBytes(textBytes);
    if (table.room < bytes && !AddBlock(table, bytes)) return nullptr;
    auto* point = reinterpret_cast<PackedPoint*>(table.free);
    std::memset(point, 0, sizeof *point);
    point->x = record.x;
    point->y = record.y;
    point->icon = record.icon;
    point->kind = record.kind;
    char* text = table.free + sizeof *point;
    for (int k = 0; k < kTextFieldCount; ++k) {
        point->lengths[k] = static_cast<uint8_t>(lengths[k]);
        std::memcpy(text, TextField(record, k), lengths[k]);
        text += lengths[k];
    }
    table.free += bytes;
    table.room -= bytes;
    table.packedBytes += bytes;
    table.records[table.recordCount++] = point;
    return point;
}

bool AdoptRecords(WaypointTableData& table, WaypointTableData& part)
{
    if (part.recordCount > INT32_MAX - table.recordCount) return false;
    if (!ReserveRecords(table, table.recordCount + part.recordCount)) return false;
    if (part.recordCount > 0) {
        std::memcpy(table.records + table.recordCount, part.records,
                    kPointerBytes * static_cast<size_t>(part.recordCount));
    }
    table.recordCount += part.recordCount;
    table.packedBytes += part.packedBytes;
    if (part.blocks != nullptr) {
        // The part's oldest block now follows the table's newest; the part's newest leads.
        char* oldest = part.blocks;
        while (BlockBefore(oldest) != nullptr) oldest = BlockBefore(oldest);
        LinkBlock(oldest, table.blocks);
        table.blocks = part.blocks;
        table.free = part.free;
        table.room = part.room;
        table.blockBytes = part.blockBytes;
    }
    std::free(part.records);
    part = WaypointTableData{};
    return true;
}

void ReleaseRecords(WaypointTableData& table)
{
    for (char* block = table.blocks; block != nullptr;) {
        char* before = BlockBefore(block);
        std::free(block);
        block = before;
    }
    std::free(table.records);
    table = WaypointTableData{};
}
