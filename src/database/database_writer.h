// The whole output file: a Palm-style database of 1024-byte point blocks, laid out as
// database/zdr_layout.h names it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/zdr_layout.h"
#include "model/coordinates.h"
#include "model/waypoint_record.h"
#include "platform/whole_file.h"

// The smallest entry (empty texts) takes 31 bytes, so a block holds at most 33 entries.
constexpr int32_t kMostPointsInOneFile = kMostBlocks * (kBlockSize / 31);
static_assert(kMostPointsInOneFile == 2162589, "65,533 blocks of 33 entries");

// The number of blocks the entries of the table pack into.
int32_t CountPointBlocks(const PackedPoint* const* records, int32_t count);

// What building a table's image needs to know first. The run measures the table once, refuses
// it by these figures before it asks about an existing output, and hands them to the writer,
// so that the table is not read twice more for the same answers.
struct TableLayout {
    MapWindow extent = {};      // of all the points; meaningless without points
    bool fitsOneWindow = true;  // every point within kWindowSpan of the others, per axis
    int32_t blockCount = 0;     // as CountPointBlocks; only counted when the points fit one window
};
TableLayout MeasureTable(const PackedPoint* const* records, int32_t count);

// The map window of a file whose points have this extent: the square of kWindowSpan around its
// centre (a 32-bit sum halved toward zero).
MapWindow MapWindowAround(const MapWindow& extent);

// Writes the file image as WriteWholeFile would, a group of blocks at a time, so that the image is
// never whole in memory. False for no records, for a table that does not fit one file (the run
// refuses those itself; the failure's code is then 0), or when memory or the write failed (the
// failure filled). The layout is MeasureTable's for
// the same table. The databases are named after title, the file title of the path unless given.
bool WriteDatabase(const PackedPoint* const* records, int32_t count, const char* path, const TableLayout& layout,
                   FileFailure* failure, const char* title = nullptr);

// The first step of WriteDatabase alone: the image written to its new file beside path,
// for CommitWholeFile to put in place (platform/whole_file.h).
bool PrepareDatabase(const PackedPoint* const* records, int32_t count, const char* path, const TableLayout& layout,
                     const char* title, PendingFile& pending, FileFailure* failure);

// The file image WriteDatabase writes, in a new heap buffer (std::free), with its size; null for
// no records, a table that does not fit one file, or memory that ran out. Its map window is the
// square of kWindowSpan around the points (MapWindowAround).
uint8_t* BuildDatabaseImage(const PackedPoint* const* records, int32_t count, const char* path, int32_t* size,
                            const TableLayout& layout, const char* title = nullptr);

// The local wall-clock time as seconds since 1970-01-01, read as if it were UTC.
uint32_t LocalTimeSeconds();
// The image's zero-filled blocks come from here: the platform's AllocateZeroedBlock, which a test
// makes fail through the services table.
void* AllocZeroed(size_t bytes);
