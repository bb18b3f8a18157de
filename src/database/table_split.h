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

// The side of the squares of the fixed grid a split starts from: the widest extent whose points
// all lie in one file's map window.
constexpr int64_t kSplitSquareSide = int64_t(kWindowSpan) + 1;

// Cuts the table into parts of which each fits one file: first by the squares of a fixed grid of
// kSplitSquareSide, every point in the square that holds it; a square with more entries than one
// file's blocks hold is halved on both axes, again and again, and points that share one position
// beyond that are cut in runs. The records are reordered in place so that every part is a run of
// the table, the parts in the order of their first points, the points of each in document order:
// the same table always splits the same way. Throws std::bad_alloc when memory runs out.
std::vector<TablePart> SplitTable(WaypointRecord* records, int32_t count);
