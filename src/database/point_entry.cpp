/*
 * Turns one packed waypoint into the bytes of its entry: a 26-byte head followed by the joined
 * texts and a NUL. EncodePointEntry writes the texts first, since the length field at the front
 * depends on them, then fills in the head through the big-endian writers. PointEntryLength works
 * out the same length from the text lengths alone, so callers can plan blocks before encoding.
 */
#include "database/point_entry.h"

#include <cstring>

#include "support/text_string.h"

void PutBE16(uint8_t* destination, uint32_t value)
{
    destination[0] = static_cast<uint8_t>(value >> 8);
    destination[1] = static_cast<uint8_t>(value);
}

void PutBE24(uint8_t* destination, uint32_t value)
{
    destination[0] = static_cast<uint8_t>(value >> 16);
    destination[1] = static_cast<uint8_t>(value >> 8);
    destination[2] = static_cast<uint8_t>(value);
}

void PutBE32(uint8_t* destination, uint32_t value)
{
    destination[0] = static_cast<uint8_t>(value >> 24);
    destination[1] = static_cast<uint8_t>(value >> 16);
    destination[2] = static_cast<uint8_t>(value >> 8);
    destination[3] = static_cast<uint8_t>(value);
}

// The five texts joined by '|' into text (room for all five, their separators and a NUL: at
// most 64 + 4 x 80 + 5 bytes), cut to 485 characters.
static int32_t JoinEntryText(const PackedPoint& record, char* text)
{
    // The five texts lie back to back with no terminators, so only the lengths tell where each
    // ends.
    const char* from = PackedText(record, 0);
    size_t length = 0;
    for (int k = 0; k < kTextFieldCount; ++k) {
        // Empty texts keep their separators: five empty ones give "||||", hence the smallest entry
        // of 26 + 4 + 1 = 31 bytes.
        if (k > 0) text[length++] = '|';
        std::memcpy(text + length, from, record.lengths[k]);
        length += record.lengths[k];
        from += record.lengths[k];
    }
    if (length > static_cast<size_t>(kLongestEntryText)) length = kLongestEntryText;
    text[length] = '\0';
    return static_cast<int32_t>(length);
}

int32_t PointEntryLength(const PackedPoint& record)
{
    // Must count as JoinEntryText does, separators and cap included, because SplitTable packs
    // blocks by this figure.
    int32_t length = kTextFieldCount - 1 + PackedTextsLength(record);  // with the separators
    if (length > kLongestEntryText) length = kLongestEntryText;
    return kEntryHeadSize + length + 1;
}

// Two's-complement differences: the cell's shifts are logical.
static uint32_t OffsetFrom(int32_t position, int32_t minimum)
{
    // Unsigned subtraction wraps where a signed one could overflow; position 100 with minimum -156
    // gives 256, which is cell 1.
    return static_cast<uint32_t>(position) - static_cast<uint32_t>(minimum);
}

CellRect EntryCell(const PackedPoint& record, const MapWindow& window)
{
    const auto cellX = static_cast<int32_t>(OffsetFrom(record.x, window.minX) >> 8);
    const auto cellY = static_cast<int32_t>(OffsetFrom(record.y, window.minY) >> 8);
    return CellRect{cellX, cellY, cellX + 1, cellY + 1};
}

int32_t EncodePointEntry(uint8_t* out, const PackedPoint& record, const MapWindow& window)
{
    // The text goes straight to its place: the longest join and its NUL fit the entry's room.
    static_assert(
        kEntryHeadSize + sizeof(WaypointRecord::category) + 4 * sizeof(WaypointRecord::pointName) + 5 <= kLargestEntry,
        "the joined fields fit an entry");
    int32_t n = JoinEntryText(record, reinterpret_cast<char*>(out + kEntryHeadSize)) + 1;

    const uint32_t dx = OffsetFrom(record.x, window.minX), dy = OffsetFrom(record.y, window.minY);
    const CellRect at = EntryCell(record, window);

    PutBE16(out + 2, static_cast<uint32_t>(at.minX));
    PutBE16(out + 4, static_cast<uint32_t>(at.minY));
    PutBE16(out + 6, static_cast<uint32_t>(at.minX));
    PutBE16(out + 8, static_cast<uint32_t>(at.minY));
    // Bits 0x28 are set whatever the kind: kind 1 is stored as 0x29.
    out[10] = static_cast<uint8_t>((record.kind & 0xFF) | 0x28);
    out[11] = 2;
    PutBE16(out + 12, 1);
    PutBE16(out + 14, 12);
    out[16] = 0xA3;
    out[17] = 9;
    out[18] = 0;
    // The offsets are biased: 0 is stored as 7F FF FF and 1 as 80 00 00. Beyond 0x800000 the sum
    // no longer fits 24 bits.
    PutBE24(out + 19, dx + 0x7FFFFF);
    PutBE24(out + 22, dy + 0x7FFFFF);
    out[25] = static_cast<uint8_t>(record.icon & 0xFF);
    PutBE16(out, static_cast<uint32_t>(n + kEntryHeadSize));
    return n + kEntryHeadSize;
}
