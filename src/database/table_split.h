// Tables that no single file holds, cut into parts that each one does.
#pragma once

#include <cstdint>
#include <vector>

#include "database/zdr_layout.h"
#include "model/waypoint_record.h"

// One part: a run of the reordered table.
struct TablePart {
    int32_t first = 0;
    int32_t count = 0;
};

// The side of the squares of the fixed grid that a split never takes more files than: the widest
// extent whose points all lie in one file's map window.
constexpr int64_t kSplitSquareSide = int64_t(kWindowSpan) + 1;

// Cuts the table into parts of which each fits one file, by the points themselves. Points that lie
// within one file's span of each other on both axes are near; a group of points linked by near
// points shares a file when its points fit one map window and its entries one file's blocks.
// A group wider than that is covered by the fewest strips across and windows along them that a
// greedy cover gives; a window whose entries need more blocks than a file holds is halved at the
// median of its longer side, again and again, never parting two points at one position unless
// that position alone holds too much (then it is cut in runs). Where the fixed grid of
// kSplitSquareSide from map unit 0 would take fewer files for a group, the group goes by the grid,
// so that a split never takes more files than the grid. A set of points is divided alike
// whatever its order in the table. The records' pointers are reordered in place so that every part
// is a run of the table, the parts in the order of their first points, the points of each in document
// order. Throws std::bad_alloc when memory runs out.
std::vector<TablePart> SplitTable(PackedPoint** records, int32_t count);
