#include "database/table_split.h"

#include <unordered_map>
#include <utility>

#include "database/database_writer.h"
#include "database/point_entry.h"

namespace {

// A square of the grid, corner inclusive, and the run of the order that lies in it.
struct Square {
    int64_t x0, y0, side;
    int32_t begin, end;
};

int64_t FloorDivide(int64_t value, int64_t divisor)
{
    const int64_t quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

// Whether the entries of the run pack into one file's blocks, in the order given.
bool PacksIntoOneFile(const std::vector<uint16_t>& lengths, const int32_t* order, int32_t count)
{
    int32_t blocks = 1, fill = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t length = lengths[static_cast<size_t>(order[i])];
        if (fill + length > kBlockSize) {
            if (++blocks > kMostBlocks) return false;
            fill = 0;
        }
        fill += length;
    }
    return true;
}

// Runs of points that all stand at one position, cut where the next entry would need a block
// too many.
void CutIntoRuns(const std::vector<uint16_t>& lengths, const int32_t* order, int32_t begin, int32_t end,
                 std::vector<TablePart>& parts)
{
    int32_t start = begin, blocks = 1, fill = 0;
    for (int32_t i = begin; i < end; ++i) {
        const int32_t length = lengths[static_cast<size_t>(order[i])];
        if (fill + length > kBlockSize) {
            fill = 0;
            if (++blocks > kMostBlocks) {
                parts.push_back({start, i - start});
                start = i;
                blocks = 1;
            }
        }
        fill += length;
    }
    parts.push_back({start, end - start});
}

// Halves the square on both axes: its run of the order is rearranged, stably, into the runs of
// the four quarters, which go on the stack to be looked at in turn.
void Quarter(const WaypointRecord* records, int32_t* order, std::vector<int32_t>& scratch, const Square& square,
             std::vector<Square>& stack)
{
    const int64_t half = (square.side + 1) / 2;
    const int64_t midX = square.x0 + half, midY = square.y0 + half;
    auto quarterOf = [&](int32_t index) {
        return (records[index].x >= midX ? 1 : 0) + (records[index].y >= midY ? 2 : 0);
    };
    int32_t sizes[4] = {0, 0, 0, 0};
    for (int32_t i = square.begin; i < square.end; ++i) ++sizes[quarterOf(order[i])];
    int32_t starts[4];
    int32_t at = square.begin;
    for (int q = 0; q < 4; ++q) {
        starts[q] = at;
        at += sizes[q];
    }
    scratch.assign(order + square.begin, order + square.end);
    int32_t next[4] = {starts[0], starts[1], starts[2], starts[3]};
    for (int32_t index : scratch) order[next[quarterOf(index)]++] = index;
    for (int q = 0; q < 4; ++q) {
        if (sizes[q] == 0) continue;
        // The first half is the larger one of an odd side, and gives the quarters' side.
        stack.push_back(
            {(q & 1) != 0 ? midX : square.x0, (q & 2) != 0 ? midY : square.y0, half, starts[q], starts[q] + sizes[q]});
    }
}

// Puts record order[p] at position p for every p, following each cycle of the permutation once.
void Reorder(WaypointRecord* records, const std::vector<int32_t>& order)
{
    std::vector<bool> placed(order.size(), false);
    for (size_t start = 0; start < order.size(); ++start) {
        if (placed[start] || order[start] == static_cast<int32_t>(start)) continue;
        const WaypointRecord held = records[start];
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

std::vector<TablePart> SplitTable(WaypointRecord* records, int32_t count)
{
    std::vector<TablePart> parts;
    if (count <= 0) return parts;
    std::vector<uint16_t> lengths(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        lengths[static_cast<size_t>(i)] = static_cast<uint16_t>(PointEntryLength(records[i]));

    // The grid's squares in the order of their first points, and each point's square.
    std::unordered_map<int64_t, int32_t> squareIds;
    std::vector<std::pair<int64_t, int64_t>> corners;
    std::vector<int32_t> squareOf(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const int64_t column = FloorDivide(records[i].x, kSplitSquareSide);
        const int64_t row = FloorDivide(records[i].y, kSplitSquareSide);
        auto placed = squareIds.emplace(column * 4096 + row, static_cast<int32_t>(corners.size()));
        if (placed.second) corners.emplace_back(column * kSplitSquareSide, row * kSplitSquareSide);
        squareOf[static_cast<size_t>(i)] = placed.first->second;
    }
    // The points by square, each square's in document order: a counting sort.
    std::vector<int32_t> starts(corners.size() + 1, 0);
    for (int32_t id : squareOf) ++starts[static_cast<size_t>(id) + 1];
    for (size_t k = 1; k < starts.size(); ++k) starts[k] += starts[k - 1];
    std::vector<int32_t> order(static_cast<size_t>(count));
    {
        std::vector<int32_t> next(starts.begin(), starts.end() - 1);
        for (int32_t i = 0; i < count; ++i)
            order[static_cast<size_t>(next[static_cast<size_t>(squareOf[static_cast<size_t>(i)])]++)] = i;
    }
    squareOf = std::vector<int32_t>();

    std::vector<Square> stack;
    for (size_t k = corners.size(); k-- > 0;) {
        stack.push_back({corners[k].first, corners[k].second, kSplitSquareSide, starts[k], starts[k + 1]});
    }
    std::vector<int32_t> scratch;
    while (!stack.empty()) {
        const Square square = stack.back();
        stack.pop_back();
        const int32_t* run = order.data() + square.begin;
        if (PacksIntoOneFile(lengths, run, square.end - square.begin)) {
            parts.push_back({square.begin, square.end - square.begin});
        } else if (square.side <= 1) {
            CutIntoRuns(lengths, order.data(), square.begin, square.end, parts);
        } else {
            Quarter(records, order.data(), scratch, square, stack);
        }
    }

    // The parts in the order of their first points.
    std::vector<int32_t> partStartingAt(static_cast<size_t>(count), -1);
    for (size_t k = 0; k < parts.size(); ++k) {
        // Every run is in document order: its first point opens it.
        partStartingAt[static_cast<size_t>(order[static_cast<size_t>(parts[k].first)])] = static_cast<int32_t>(k);
    }
    std::vector<int32_t> sortedOrder;
    sortedOrder.reserve(static_cast<size_t>(count));
    std::vector<TablePart> sorted;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = partStartingAt[static_cast<size_t>(i)];
        if (k < 0) continue;
        const TablePart& part = parts[static_cast<size_t>(k)];
        sorted.push_back({static_cast<int32_t>(sortedOrder.size()), part.count});
        sortedOrder.insert(sortedOrder.end(), order.begin() + part.first, order.begin() + part.first + part.count);
    }
    order = std::vector<int32_t>();
    Reorder(records, sortedOrder);
    return sorted;
}
