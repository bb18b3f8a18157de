// The layout of a .zdr file, every offset, size and constant of it in one place: the writer
// builds files by it and zdr-dump checks them by it.
//
//   header (78) | record list (8 x (B + 2)) | gap (2) | record 0: info (271)
//   | record 1: block index (2 + 12 B) | records 2..: point blocks (1024 each)
//
// B blocks make a file of 1044 B + 369 bytes. Every number is big-endian.
#pragma once

#include <cstdint>

// The header, at offset 0.
constexpr int32_t kHeaderSize = 78;
constexpr int32_t kHeaderNameSize = 32;  // at 0: the prefix and the title, NUL-terminated
// Every database name begins so; the file title follows.
constexpr char kDatabaseNamePrefix[] = "Zendro-";
constexpr int32_t kDatabaseNamePrefixLength = sizeof kDatabaseNamePrefix - 1;
constexpr int32_t kCreatedOffset = 36;       // seconds since 1970, local time read as UTC
constexpr int32_t kModifiedOffset = 40;      // the same four bytes
constexpr int32_t kTypeCreatorOffset = 60;   // 00 00 50 50 43 00 00 00
constexpr int32_t kPlatformCodeOffset = 62;  // "PPC" and its NUL
constexpr int32_t kPlatformCodeSize = 4;
constexpr char kPlatformCode[] = "PPC";
constexpr int32_t kRecordCountOffset = 76;  // B + 2, 16 bits

// The record list right after the header: one entry per record, then a gap.
constexpr int32_t kRecordEntrySize = 8;  // the record's offset, then four zero bytes
constexpr int32_t kRecordListGap = 2;

// Record 0, the info record.
constexpr int32_t kInfoRecordSize = 271;
constexpr int32_t kInfoMagicOffset = 0;
constexpr uint32_t kInfoMagic = 0x003CB9C4;
constexpr int32_t kInfoVersionOffset = 4;  // 16 bits
constexpr uint32_t kInfoVersion = 95;
constexpr int32_t kInfoBoundsOffset = 6;  // minX, minY, maxX, maxY, signed 32 bits each
constexpr int32_t kInfoNameOffset = 30;
constexpr int32_t kInfoNameSize = 30;
constexpr int32_t kInfoFlagsOffset = 72;        // 00 00 00 01 00 01 00 01
constexpr int32_t kInfoFlagsSet[] = {3, 5, 7};  // the flag bytes that hold 1
constexpr int32_t kInfoTitleOffset = 100;       // the title alone
constexpr int32_t kInfoTitleSize = 10;
constexpr int32_t kInfoPlatformOffset = 246;  // the header's "PPC" and its NUL again
// The bounds span this many map units on each axis: a file's map window.
constexpr int32_t kWindowSpan = 0x7FFFFE;

// Record 1, the block index: B (16 bits), then one summary per block.
constexpr int32_t kBlockIndexHeadSize = 2;
constexpr int32_t kBlockSummarySize = 12;   // kind, 0, count, min cell x, y, end cell x, y
constexpr int32_t kSummaryKindOffset = 0;   // the least entry kind, 8 bits
constexpr int32_t kSummaryCountOffset = 2;  // then 16 bits each
constexpr int32_t kSummaryMinCellXOffset = 4;
constexpr int32_t kSummaryMinCellYOffset = 6;
constexpr int32_t kSummaryEndCellXOffset = 8;
constexpr int32_t kSummaryEndCellYOffset = 10;

// Records 2 onward, the point blocks.
constexpr int32_t kBlockSize = 1024;
// The header's record count is 16 bits and two records are not blocks.
constexpr int32_t kMostBlocks = 65533;

// Where the records of a file of blockCount blocks begin, and how large it is.
constexpr int64_t InfoRecordOffset(int64_t blockCount)
{
    return kHeaderSize + kRecordEntrySize * (blockCount + 2) + kRecordListGap;
}
constexpr int64_t BlockIndexOffset(int64_t blockCount) { return InfoRecordOffset(blockCount) + kInfoRecordSize; }
constexpr int64_t FirstBlockOffset(int64_t blockCount)
{
    return BlockIndexOffset(blockCount) + kBlockIndexHeadSize + kBlockSummarySize * blockCount;
}
constexpr int64_t DatabaseFileSize(int64_t blockCount)
{
    return FirstBlockOffset(blockCount) + kBlockSize * blockCount;
}
static_assert(InfoRecordOffset(1) == 104 && BlockIndexOffset(1) == 375 && FirstBlockOffset(1) == 389, "one block");
static_assert(DatabaseFileSize(7) == 1044 * 7 + 369, "1044 B + 369 bytes");
