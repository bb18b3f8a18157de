#include "database/database_writer.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "database/point_entry.h"
#include "platform/platform.h"
#include "support/text_utils.h"
#include "platform/whole_file.h"

namespace {

template <typename T>
using HeapBuffer = std::unique_ptr<T, void (*)(void*)>;

// A block's summary in the machine's own byte order until record 1 is written.
struct BlockSummary {
    uint8_t kind;
    uint16_t entryCount, minCellX, minCellY, endCellX, endCellY;
};

// The smallest and largest x and y of the table, signed; the first record starts all four.
MapWindow Extent(const PackedPoint* const* records, int32_t count)
{
    MapWindow extent = {records[0]->x, records[0]->y, records[0]->x, records[0]->y};
    for (int32_t i = 1; i < count; ++i) {
        if (records[i]->x < extent.minX) extent.minX = records[i]->x;
        if (records[i]->x > extent.maxX) extent.maxX = records[i]->x;
        if (records[i]->y < extent.minY) extent.minY = records[i]->y;
        if (records[i]->y > extent.maxY) extent.maxY = records[i]->y;
    }
    return extent;
}

bool FitsOneWindow(const MapWindow& extent)
{
    return static_cast<int64_t>(extent.maxX) - extent.minX <= kWindowSpan &&
           static_cast<int64_t>(extent.maxY) - extent.minY <= kWindowSpan;
}

}  // namespace

MapWindow MapWindowAround(const MapWindow& extent)
{
    // 32-bit sum and a division toward zero: a sum of -5 gives -2.
    int32_t centreX = static_cast<int32_t>(static_cast<uint32_t>(extent.minX) + static_cast<uint32_t>(extent.maxX)) / 2;
    int32_t centreY = static_cast<int32_t>(static_cast<uint32_t>(extent.minY) + static_cast<uint32_t>(extent.maxY)) / 2;
    return MapWindow{centreX - 0x3FFFFF, centreY - 0x3FFFFF, centreX + 0x3FFFFF, centreY + 0x3FFFFF};
}

namespace {

void UpdateSummary(BlockSummary& summary, bool first, const PackedPoint& record, const CellRect& cell)
{
    if (first || record.kind < summary.kind) summary.kind = static_cast<uint8_t>(record.kind);
    ++summary.entryCount;
    if (first || cell.minX < summary.minCellX) summary.minCellX = static_cast<uint16_t>(cell.minX);
    if (first || cell.minY < summary.minCellY) summary.minCellY = static_cast<uint16_t>(cell.minY);
    if (first || cell.endX > summary.endCellX) summary.endCellX = static_cast<uint16_t>(cell.endX);
    if (first || cell.endY > summary.endCellY) summary.endCellY = static_cast<uint16_t>(cell.endY);
}

// The block of every entry, by the entries' lengths alone: entries go into the current block
// while they fit, and one that fills it exactly stays. place(i, block, first) for each in order;
// the number of blocks used, or -1 where place refused an entry.
template <typename Place>
int32_t PlaceEntries(const PackedPoint* const* records, int32_t count, const Place& place)
{
    int32_t block = 0, fill = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t length = PointEntryLength(*records[i]);
        if (fill + length > kBlockSize) {
            ++block;
            fill = 0;
        }
        if (!place(i, block, fill == 0)) return -1;
        fill += length;
    }
    return count > 0 ? block + 1 : 0;
}

// The summaries, from the entries' lengths and cells; false when the entries need more than
// blockCount blocks.
bool SummarizeBlocks(const PackedPoint* const* records, int32_t count, const MapWindow& window, BlockSummary* summaries,
                     int32_t blockCount)
{
    return PlaceEntries(records, count, [&](int32_t i, int32_t block, bool first) {
               if (block == blockCount) return false;
               UpdateSummary(summaries[block], first, *records[i], EntryCell(*records[i], window));
               return true;
           }) >= 0;
}

// The entries from records[*next] on, packed into the zero-filled blocks as SummarizeBlocks counts
// them, up to the entry that would start a block past the last one (*next then names it). Each is
// encoded where it would go in the current block. One that does not fit has run into the next
// block, which is still empty and at least as large as an entry: it moves to that block's start,
// and the current block's tail is zeroed again. Near the end of the last block an entry is encoded
// aside first. The number of blocks used.
int32_t PackBlocks(const PackedPoint* const* records, int32_t count, int32_t* next, const MapWindow& window,
                   uint8_t* blocks, int32_t blockCount)
{
    static_assert(kLargestEntry <= kBlockSize, "an entry that does not fit stays within the next block");
    const uint8_t* const blocksEnd = blocks + static_cast<size_t>(blockCount) * kBlockSize;
    uint8_t scratch[kLargestEntry] = {};
    int32_t block = 0, fill = 0;
    for (; *next < count; ++*next) {
        uint8_t* at = blocks + static_cast<size_t>(block) * kBlockSize + fill;
        const bool aside = blocksEnd - at < kLargestEntry;
        const int32_t length = EncodePointEntry(aside ? scratch : at, *records[*next], window);
        if (fill + length > kBlockSize) {
            if (block + 1 == blockCount) break;  // encoded aside: the last block ends the buffer
            uint8_t* start = blocks + static_cast<size_t>(++block) * kBlockSize;
            if (aside) {
                std::memcpy(start, scratch, static_cast<size_t>(length));
            } else {
                std::memmove(start, at, static_cast<size_t>(length));
                std::memset(at, 0, static_cast<size_t>(kBlockSize - fill));
            }
            fill = 0;
        } else if (aside) {
            std::memcpy(at, scratch, static_cast<size_t>(length));
        }
        fill += length;
    }
    return block + 1;
}

}  // namespace

void* AllocZeroed(size_t bytes) { return AllocateZeroedBlock(bytes); }

uint32_t LocalTimeSeconds()
{
    LocalDateTime now;
    ReadLocalDateTime(&now);
    int64_t stamp = LocalDateTimeToFileTime(now);
    return static_cast<uint32_t>((stamp - 116444736000000000LL) / 10000000LL);
}

int32_t CountPointBlocks(const PackedPoint* const* records, int32_t count)
{
    return PlaceEntries(records, count, [](int32_t, int32_t, bool) { return true; });
}

TableLayout MeasureTable(const PackedPoint* const* records, int32_t count)
{
    TableLayout layout;
    if (count <= 0) return layout;
    layout.extent = Extent(records, count);
    layout.fitsOneWindow = FitsOneWindow(layout.extent);
    if (layout.fitsOneWindow) layout.blockCount = CountPointBlocks(records, count);
    return layout;
}

static bool FitsOneFile(int32_t count, const TableLayout& layout)
{
    return count > 0 && layout.fitsOneWindow && layout.blockCount <= kMostBlocks;
}

namespace {

// The header: the database's name, "PPC", its dates and how many records follow.
// A name or title into its field, cut where a character ends.
void CopyNameToField(uint8_t* field, const TextString& text, int32_t size)
{
    const int32_t kept = CharacterCut(text.Text(), text.Length(), size - 1);
    CopyToField(reinterpret_cast<char*>(field), kept < text.Length() ? TextString::Left(text, kept) : text, size);
}

void WriteHeader(uint8_t* file, const TextString& name, int32_t blockCount)
{
    CopyNameToField(file, name, kHeaderNameSize);
    CopyToField(reinterpret_cast<char*>(file + kPlatformCodeOffset), TextString(kPlatformCode), kPlatformCodeSize);
    PutBE16(file + kRecordCountOffset, static_cast<uint32_t>(blockCount + 2));
    PutBE32(file + kCreatedOffset, LocalTimeSeconds());
    std::memcpy(file + kModifiedOffset, file + kCreatedOffset, 4);
}

// The record list: the info record, the block index, then the blocks.
void WriteRecordList(uint8_t* file, int32_t blockCount)
{
    uint8_t* entries = file + kHeaderSize;
    PutBE32(entries, static_cast<uint32_t>(InfoRecordOffset(blockCount)));
    PutBE32(entries + kRecordEntrySize, static_cast<uint32_t>(BlockIndexOffset(blockCount)));
    for (int32_t i = 0; i < blockCount; ++i) {
        PutBE32(entries + kRecordEntrySize * (i + 2),
                static_cast<uint32_t>(FirstBlockOffset(blockCount) + kBlockSize * i));
    }
}

// Record 0: the map window, the names and the header's platform code again.
void WriteInfoRecord(uint8_t* info, const MapWindow& window, const TextString& name, const TextString& title)
{
    PutBE32(info + kInfoMagicOffset, kInfoMagic);
    PutBE16(info + kInfoVersionOffset, kInfoVersion);
    PutBE32(info + kInfoBoundsOffset, static_cast<uint32_t>(window.minX));
    PutBE32(info + kInfoBoundsOffset + 4, static_cast<uint32_t>(window.minY));
    PutBE32(info + kInfoBoundsOffset + 8, static_cast<uint32_t>(window.maxX));
    PutBE32(info + kInfoBoundsOffset + 12, static_cast<uint32_t>(window.maxY));
    for (int32_t flag : kInfoFlagsSet) info[kInfoFlagsOffset + flag] = 1;
    CopyNameToField(info + kInfoNameOffset, name, kInfoNameSize);
    CopyNameToField(info + kInfoTitleOffset, title, kInfoTitleSize);
    CopyToField(reinterpret_cast<char*>(info + kInfoPlatformOffset), TextString(kPlatformCode), kPlatformCodeSize);
}

// Record 1: each block's summary.
void WriteBlockIndex(uint8_t* index, const BlockSummary* summaries, int32_t blockCount)
{
    PutBE16(index, static_cast<uint32_t>(blockCount));
    for (int32_t i = 0; i < blockCount; ++i) {
        uint8_t* entry = index + kBlockIndexHeadSize + kBlockSummarySize * i;
        const BlockSummary& summary = summaries[i];
        entry[kSummaryKindOffset] = summary.kind;
        PutBE16(entry + kSummaryCountOffset, summary.entryCount);
        PutBE16(entry + kSummaryMinCellXOffset, summary.minCellX);
        PutBE16(entry + kSummaryMinCellYOffset, summary.minCellY);
        PutBE16(entry + kSummaryEndCellXOffset, summary.endCellX);
        PutBE16(entry + kSummaryEndCellYOffset, summary.endCellY);
    }
}

}  // namespace

namespace {

// What comes before the blocks: the header, the record list, the info record and the block index.
struct ImageFront {
    int32_t blockCount = 0;
    MapWindow window = {};
    HeapBuffer<BlockSummary> summaries{nullptr, std::free};
    HeapBuffer<uint8_t> bytes{nullptr, std::free};  // FirstBlockOffset(blockCount) of them
};

// The front of the image of a table that fits one file, in room (the whole image) or a block of its
// own when room is null. False when memory ran out or the layout is stale.
bool BuildImageFront(const PackedPoint* const* records, int32_t count, const char* path, const TableLayout& layout,
                     const char* databaseTitle, uint8_t* room, ImageFront& front)
{
    front.blockCount = layout.blockCount;
    front.window = MapWindowAround(layout.extent);
    front.summaries.reset(
        static_cast<BlockSummary*>(AllocZeroed(sizeof(BlockSummary) * static_cast<size_t>(front.blockCount))));
    if (front.summaries == nullptr) return false;
    uint8_t* file = room;
    if (file == nullptr) {
        front.bytes.reset(static_cast<uint8_t*>(AllocZeroed(static_cast<size_t>(FirstBlockOffset(front.blockCount)))));
        if (front.bytes == nullptr) return false;
        file = front.bytes.get();
    }
    if (!SummarizeBlocks(records, count, front.window, front.summaries.get(), front.blockCount)) return false;
    const TextString title = databaseTitle != nullptr ? TextString(databaseTitle) : FileTitle(path);
    TextString name;
    name.Assign(kDatabaseNamePrefix).Append(title);
    WriteHeader(file, name, front.blockCount);
    WriteRecordList(file, front.blockCount);
    WriteInfoRecord(file + InfoRecordOffset(front.blockCount), front.window, name, title);
    WriteBlockIndex(file + BlockIndexOffset(front.blockCount), front.summaries.get(), front.blockCount);
    return true;
}

// The blocks handed to the file a group at a time, so that the image is never whole in memory.
constexpr int32_t kBlocksPerPiece = 256;
struct BlockPieces {
    const PackedPoint* const* records;
    int32_t count;
    const ImageFront* front;
    uint8_t* group;  // kBlocksPerPiece blocks
    bool frontGiven = false;
    int32_t next = 0, blocksLeft = 0;
};

bool NextBlockPiece(void* context, const void** data, uint32_t* length)
{
    BlockPieces& pieces = *static_cast<BlockPieces*>(context);
    if (!pieces.frontGiven) {
        pieces.frontGiven = true;
        *data = pieces.front->bytes.get();
        *length = static_cast<uint32_t>(FirstBlockOffset(pieces.front->blockCount));
        return true;
    }
    *data = pieces.group;
    *length = 0;
    if (pieces.blocksLeft == 0) return true;
    const int32_t room = pieces.blocksLeft < kBlocksPerPiece ? pieces.blocksLeft : kBlocksPerPiece;
    std::memset(pieces.group, 0, static_cast<size_t>(room) * kBlockSize);
    const int32_t used = PackBlocks(pieces.records, pieces.count, &pieces.next, pieces.front->window, pieces.group,
                                    room);
    pieces.blocksLeft -= used;
    *length = static_cast<uint32_t>(used) * kBlockSize;
    return true;
}

}  // namespace

uint8_t* BuildDatabaseImage(const PackedPoint* const* records, int32_t count, const char* path, int32_t* size,
                            const TableLayout& layout, const char* databaseTitle)
{
    *size = 0;
    if (!FitsOneFile(count, layout)) return nullptr;
    // Owned until the image is handed over: the texts below may still run out of memory.
    const int32_t total = static_cast<int32_t>(DatabaseFileSize(layout.blockCount));
    HeapBuffer<uint8_t> image(static_cast<uint8_t*>(AllocZeroed(static_cast<size_t>(total))), std::free);
    ImageFront front;
    if (image == nullptr || !BuildImageFront(records, count, path, layout, databaseTitle, image.get(), front)) {
        return nullptr;
    }
    // The blocks are packed in place: the zero-filled image already holds their padding.
    int32_t next = 0;
    PackBlocks(records, count, &next, front.window, image.get() + FirstBlockOffset(front.blockCount), front.blockCount);
    *size = total;
    return image.release();
}

bool PrepareDatabase(const PackedPoint* const* records, int32_t count, const char* path, const TableLayout& layout,
                     const char* title, PendingFile& pending, FileFailure* failure)
{
    if (!FitsOneFile(count, layout)) {
        failure->path = path;
        failure->code = 0;
        return false;
    }
    ImageFront front;
    HeapBuffer<uint8_t> group(static_cast<uint8_t*>(AllocZeroed(static_cast<size_t>(kBlocksPerPiece) * kBlockSize)),
                              std::free);
    if (group == nullptr || !BuildImageFront(records, count, path, layout, title, nullptr, front)) {
        // A table that fits one file leaves only memory to have failed (or a stale layout, which the
        // run never gives): say so, in the system's words, rather than end without a word.
        failure->path = path;
        failure->code = OutOfMemoryError();
        return false;
    }
    BlockPieces pieces{records, count, &front, group.get()};
    pieces.blocksLeft = front.blockCount;
    return PrepareFileInPieces(path, FilePieces{NextBlockPiece, &pieces}, pending, failure);
}

bool WriteDatabase(const PackedPoint* const* records, int32_t count, const char* path, const TableLayout& layout,
                   FileFailure* failure, const char* title)
{
    PendingFile pending;
    return PrepareDatabase(records, count, path, layout, title, pending, failure) && CommitWholeFile(pending, failure);
}
