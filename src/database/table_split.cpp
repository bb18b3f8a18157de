#include "database/table_split.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "database/database_writer.h"
#include "database/point_entry.h"

namespace {

using Indices = std::vector<int32_t>;  // of records, in document order unless said otherwise

// What every step needs: the records and their entries' lengths.
struct Table {
    const PackedPoint* const* records;
    std::vector<uint16_t> lengths;
    int64_t X(int32_t i) const { return records[i]->x; }
    int64_t Y(int32_t i) const { return records[i]->y; }
};

int64_t FloorDivide(int64_t value, int64_t divisor)
{
    const int64_t quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

// Whether the entries of the points pack into one file's blocks, in the order given.
bool PacksIntoOneFile(const Table& table, const int32_t* order, size_t count)
{
    int32_t blocks = 1, fill = 0;
    for (size_t i = 0; i < count; ++i) {
        const int32_t length = table.lengths[static_cast<size_t>(order[i])];
        if (fill + length > kBlockSize) {
            if (++blocks > kMostBlocks) return false;
            fill = 0;
        }
        fill += length;
    }
    return true;
}
bool PacksIntoOneFile(const Table& table, const Indices& points)
{
    return PacksIntoOneFile(table, points.data(), points.size());
}

// Points that all stand at one position, cut in runs where the next entry would need a block too
// many.
void CutIntoRuns(const Table& table, const Indices& points, std::vector<Indices>& parts)
{
    Indices run;
    int32_t blocks = 1, fill = 0;
    for (int32_t index : points) {
        const int32_t length = table.lengths[static_cast<size_t>(index)];
        if (fill + length > kBlockSize) {
            fill = 0;
            if (++blocks > kMostBlocks) {
                parts.push_back(std::move(run));
                run.clear();
                blocks = 1;
            }
        }
        fill += length;
        run.push_back(index);
    }
    parts.push_back(std::move(run));
}

// ---- The fixed grid: squares of kSplitSquareSide from map unit 0 ---------------------------------

// The points, cut by the squares of the fixed grid, a square that holds too much halved on both
// axes again and again, and points that share one position beyond that in runs.
std::vector<Indices> GridParts(const Table& table, const Indices& points)
{
    struct Square {
        int64_t x0, y0, side;
        Indices points;
    };
    std::vector<Square> stack;
    {
        std::unordered_map<int64_t, size_t> squareOf;
        for (int32_t index : points) {
            const int64_t column = FloorDivide(table.X(index), kSplitSquareSide);
            const int64_t row = FloorDivide(table.Y(index), kSplitSquareSide);
            const auto placed = squareOf.emplace(column * 4096 + row, stack.size());
            if (placed.second)
                stack.push_back({column * kSplitSquareSide, row * kSplitSquareSide, kSplitSquareSide, {}});
            stack[placed.first->second].points.push_back(index);
        }
    }
    std::reverse(stack.begin(), stack.end());
    std::vector<Indices> parts;
    while (!stack.empty()) {
        Square square = std::move(stack.back());
        stack.pop_back();
        if (PacksIntoOneFile(table, square.points)) {
            parts.push_back(std::move(square.points));
        } else if (square.side <= 1) {
            CutIntoRuns(table, square.points, parts);
        } else {
            // The first half is the larger one of an odd side, and gives the quarters' side.
            const int64_t half = (square.side + 1) / 2;
            const int64_t midX = square.x0 + half, midY = square.y0 + half;
            Square quarters[4];
            for (int q = 0; q < 4; ++q) {
                quarters[q] = {(q & 1) != 0 ? midX : square.x0, (q & 2) != 0 ? midY : square.y0, half, {}};
            }
            for (int32_t index : square.points) {
                quarters[(table.X(index) >= midX ? 1 : 0) + (table.Y(index) >= midY ? 2 : 0)].points.push_back(index);
            }
            for (int q = 3; q >= 0; --q) {
                if (!quarters[q].points.empty()) stack.push_back(std::move(quarters[q]));
            }
        }
    }
    return parts;
}

// ---- The points' own groups -------------------------------------------------------------------------

// Two points are near when they lie within one file's span of each other on both axes. The groups
// are the sets of points linked by near pairs: found through cells of kSplitSquareSide, whose
// points are all near each other, and the neighbouring cells that hold a near pair.
std::vector<Indices> NearGroups(const Table& table, int32_t count)
{
    struct Cell {
        int64_t column, row;
        Indices points;
        Indices byX;  // the points by x, with the least y of those up to each and the most
        std::vector<int64_t> leastY, mostY;
        int64_t minX, maxX, minY, maxY;
    };
    std::vector<Cell> cells;
    std::unordered_map<int64_t, size_t> cellAt;
    auto key = [](int64_t column, int64_t row) { return column * 4096 + row; };
    for (int32_t i = 0; i < count; ++i) {
        const int64_t column = FloorDivide(table.X(i), kSplitSquareSide),
                      row = FloorDivide(table.Y(i), kSplitSquareSide);
        const auto placed = cellAt.emplace(key(column, row), cells.size());
        if (placed.second)
            cells.push_back({column, row, {}, {}, {}, {}, table.X(i), table.X(i), table.Y(i), table.Y(i)});
        Cell& cell = cells[placed.first->second];
        cell.points.push_back(i);
        cell.minX = std::min(cell.minX, table.X(i));
        cell.maxX = std::max(cell.maxX, table.X(i));
        cell.minY = std::min(cell.minY, table.Y(i));
        cell.maxY = std::max(cell.maxY, table.Y(i));
    }
    for (Cell& cell : cells) {
        cell.byX = cell.points;
        std::sort(cell.byX.begin(), cell.byX.end(), [&](int32_t a, int32_t b) { return table.X(a) < table.X(b); });
        cell.leastY.resize(cell.byX.size());
        cell.mostY.resize(cell.byX.size());
        for (size_t k = 0; k < cell.byX.size(); ++k) {
            const int64_t y = table.Y(cell.byX[k]);
            cell.leastY[k] = k == 0 ? y : std::min(cell.leastY[k - 1], y);
            cell.mostY[k] = k == 0 ? y : std::max(cell.mostY[k - 1], y);
        }
    }
    std::vector<size_t> parent(cells.size());
    std::iota(parent.begin(), parent.end(), size_t(0));
    auto root = [&](size_t c) {
        while (parent[c] != c) c = parent[c] = parent[parent[c]];
        return c;
    };
    constexpr int64_t kSpan = kWindowSpan;
    // Whether a point of a lies near a point of b, b one column to the right of a and one row
    // above (up) or below it: for each point of a, the points of b within the span in x are a
    // prefix of b's by x, whose least (or most) y decides.
    auto diagonalNear = [&](const Cell& a, const Cell& b, bool up) {
        for (int32_t index : a.points) {
            const int64_t reach = table.X(index) + kSpan;
            const size_t within = static_cast<size_t>(
                std::upper_bound(b.byX.begin(), b.byX.end(), reach,
                                 [&](int64_t x, int32_t p) { return x < table.X(p); }) -
                b.byX.begin());
            if (within == 0) continue;
            if (up ? b.leastY[within - 1] - table.Y(index) <= kSpan : table.Y(index) - b.mostY[within - 1] <= kSpan) {
                return true;
            }
        }
        return false;
    };
    for (size_t c = 0; c < cells.size(); ++c) {
        const Cell& a = cells[c];
        const struct {
            int64_t dColumn, dRow;
        } neighbours[] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
        for (const auto& n : neighbours) {
            const auto found = cellAt.find(key(a.column + n.dColumn, a.row + n.dRow));
            if (found == cellAt.end()) continue;
            const Cell& b = cells[found->second];
            // In one row (or column) every pair is near on the other axis already.
            const bool near = n.dRow == 0      ? b.minX - a.maxX <= kSpan
                              : n.dColumn == 0 ? b.minY - a.maxY <= kSpan
                                               : diagonalNear(a, b, n.dRow > 0);
            if (near) parent[root(c)] = root(found->second);
        }
    }
    std::unordered_map<size_t, size_t> groupOf;
    std::vector<Indices> groups;
    for (size_t c = 0; c < cells.size(); ++c) {
        const auto placed = groupOf.emplace(root(c), groups.size());
        if (placed.second) groups.emplace_back();
        Indices& group = groups[placed.first->second];
        group.insert(group.end(), cells[c].points.begin(), cells[c].points.end());
    }
    for (Indices& group : groups) std::sort(group.begin(), group.end());
    return groups;
}

// Greedy covering along one axis: from the least value on, the points within the span of it, then
// from the next value beyond, and so on. On one axis no cover takes fewer.
std::vector<Indices> CoverAlong(const Table& table, const Indices& points, bool alongX)
{
    auto value = [&](int32_t i) { return alongX ? table.X(i) : table.Y(i); };
    Indices sorted = points;
    std::sort(sorted.begin(), sorted.end(),
              [&](int32_t a, int32_t b) { return value(a) != value(b) ? value(a) < value(b) : a < b; });
    std::vector<Indices> covers;
    int64_t reach = 0;
    for (int32_t index : sorted) {
        if (covers.empty() || value(index) > reach) {
            covers.emplace_back();
            reach = value(index) + kWindowSpan;
        }
        covers.back().push_back(index);
    }
    for (Indices& cover : covers) std::sort(cover.begin(), cover.end());
    return covers;
}

// Halves the points at the median of their longer side until each part's entries fit one file's
// blocks; a cut never parts points at one position, which are cut in runs only where that
// position alone holds too much.
void DivideByMedians(const Table& table, Indices points, std::vector<Indices>& parts)
{
    std::vector<Indices> stack;
    stack.push_back(std::move(points));
    std::vector<int64_t> values;
    while (!stack.empty()) {
        Indices part = std::move(stack.back());
        stack.pop_back();
        if (PacksIntoOneFile(table, part)) {
            parts.push_back(std::move(part));
            continue;
        }
        int64_t minX = table.X(part[0]), maxX = minX, minY = table.Y(part[0]), maxY = minY;
        for (int32_t index : part) {
            minX = std::min(minX, table.X(index));
            maxX = std::max(maxX, table.X(index));
            minY = std::min(minY, table.Y(index));
            maxY = std::max(maxY, table.Y(index));
        }
        if (minX == maxX && minY == maxY) {
            CutIntoRuns(table, part, parts);
            continue;
        }
        const bool alongX = maxX - minX >= maxY - minY;
        auto value = [&](int32_t i) { return alongX ? table.X(i) : table.Y(i); };
        values.clear();
        for (int32_t index : part) values.push_back(value(index));
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) / 2);
        std::nth_element(values.begin(), middle, values.end());
        // Up to the median and beyond it; where the median is the largest value, below it and from it.
        const int64_t median = *middle, largest = alongX ? maxX : maxY;
        const bool throughMedian = median < largest;
        Indices low, high;
        for (int32_t index : part) {
            const bool isLow = throughMedian ? value(index) <= median : value(index) < median;
            (isLow ? low : high).push_back(index);
        }
        stack.push_back(std::move(high));
        stack.push_back(std::move(low));
    }
}

// A group of near points into files by its own points: one file where its points fit one map
// window, else the fewest strips across and windows along them that a greedy cover gives; any of
// those whose entries need more blocks than a file holds halved at its medians.
std::vector<Indices> OwnParts(const Table& table, const Indices& group)
{
    std::vector<Indices> parts;
    for (Indices& strip : CoverAlong(table, group, true)) {
        for (Indices& window : CoverAlong(table, strip, false)) DivideByMedians(table, std::move(window), parts);
    }
    return parts;
}

// Puts record order[p] at position p for every p, following each cycle of the permutation once.
void Reorder(PackedPoint** records, const std::vector<int32_t>& order)
{
    std::vector<bool> placed(order.size(), false);
    for (size_t start = 0; start < order.size(); ++start) {
        if (placed[start] || order[start] == static_cast<int32_t>(start)) continue;
        PackedPoint* const held = records[start];
        size_t p = start;
        while (static_cast<size_t>(order[p]) != start) {
            records[p] = records[order[p]];
            placed[p] = true;
            p = static_cast<size_t>(order[p]);
        }
        records[p] = held;
        placed[p] = true;
    }
}

}  // namespace

std::vector<TablePart> SplitTable(PackedPoint** records, int32_t count)
{
    std::vector<TablePart> result;
    if (count <= 0) return result;
    Table table{records, std::vector<uint16_t>(static_cast<size_t>(count))};
    for (int32_t i = 0; i < count; ++i) {
        table.lengths[static_cast<size_t>(i)] = static_cast<uint16_t>(PointEntryLength(*records[i]));
    }
    // Each group of near points by its own points, unless the fixed grid takes fewer files for it:
    // no square of the grid holds points of two groups, so the whole never takes more files than
    // the grid alone would.
    std::vector<Indices> parts;
    for (const Indices& group : NearGroups(table, count)) {
        std::vector<Indices> own = OwnParts(table, group);
        std::vector<Indices> grid = GridParts(table, group);
        std::vector<Indices>& chosen = grid.size() < own.size() ? grid : own;
        for (Indices& part : chosen) parts.push_back(std::move(part));
    }
    // The parts in the order of their first points, each in document order.
    std::sort(parts.begin(), parts.end(), [](const Indices& a, const Indices& b) { return a[0] < b[0]; });
    std::vector<int32_t> order;
    order.reserve(static_cast<size_t>(count));
    for (const Indices& part : parts) {
        result.push_back({static_cast<int32_t>(order.size()), static_cast<int32_t>(part.size())});
        order.insert(order.end(), part.begin(), part.end());
    }
    parts.clear();
    Reorder(records, order);
    return result;
}
