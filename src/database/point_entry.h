// One waypoint as a packed, big-endian point entry of the output file.
//
// Positions are stored relative to the minimum corner of the file's map window: once as a
// cell of 256 x 256 map units and once as a 24-bit fine offset.
#pragma once

#include <cstdint>

#include "model/coordinates.h"
#include "model/waypoint_record.h"

void PutBE16(uint8_t* destination, uint32_t value);
void PutBE24(uint8_t* destination, uint32_t value);
void PutBE32(uint8_t* destination, uint32_t value);

// The one cell an entry occupies: the maximum corner is exclusive.
struct CellRect {
    int32_t minX, minY, endX, endY;
};

constexpr int32_t kEntryHeadSize = 26;
constexpr int32_t kLongestEntryText = 485;
constexpr int32_t kLargestEntry = kEntryHeadSize + kLongestEntryText + 1;  // 512

// The cell of the entry for record, counted from the window's minX and minY.
CellRect EntryCell(const PackedPoint& record, const MapWindow& window);

// Writes the entry for record from out[0] (at least kLargestEntry bytes) and returns
// its length (31..512). Positions count from the window's minX and minY.
int32_t EncodePointEntry(uint8_t* out, const PackedPoint& record, const MapWindow& window);
// The length EncodePointEntry gives for record, without building the entry.
int32_t PointEntryLength(const PackedPoint& record);
