#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "database/database_writer.h"
#include "database/table_split.h"
#include "test_support.h"

namespace {

constexpr int32_t kSide = static_cast<int32_t>(kSplitSquareSide);

// The records' names, part by part.
std::vector<std::vector<std::string>> NamesByPart(const std::vector<WaypointRecord>& records,
                                                  const std::vector<TablePart>& parts)
{
    std::vector<std::vector<std::string>> names;
    for (const TablePart& part : parts) {
        names.emplace_back();
        for (int32_t i = part.first; i < part.first + part.count; ++i)
            names.back().push_back(records[static_cast<size_t>(i)].pointName);
    }
    return names;
}

// Every part is a run of the table that one file holds: one map window, few enough blocks.
void ExpectEveryPartFitsOneFile(const std::vector<WaypointRecord>& records, const std::vector<TablePart>& parts)
{
    int32_t next = 0;
    for (const TablePart& part : parts) {
        EXPECT_EQ(next, part.first);
        next += part.count;
        const TableLayout layout = MeasureTable(records.data() + part.first, part.count);
        EXPECT_TRUE(layout.fitsOneWindow);
        EXPECT_LE(layout.blockCount, kMostBlocks);
    }
    EXPECT_EQ(static_cast<int32_t>(records.size()), next);
}

}  // namespace

TEST(TableSplit, SquaresOfAFixedGridInTheOrderOfTheirFirstPoints)
{
    // Squares are [k * side, (k + 1) * side): 0 and side - 1 share one, -1 lies in the one before.
    std::vector<WaypointRecord> records = {
        MakeRecord(2 * kSide + 5, 0, "east 1"),
        MakeRecord(0, 0, "origin"),
        MakeRecord(-1, 0, "west"),
        MakeRecord(kSide - 1, kSide - 1, "origin far corner"),
        MakeRecord(2 * kSide, 7, "east 2"),
        MakeRecord(0, -1, "south"),
    };
    const std::vector<TablePart> parts = SplitTable(records.data(), static_cast<int32_t>(records.size()));
    EXPECT_EQ((std::vector<std::vector<std::string>>{
                  {"east 1", "east 2"}, {"origin", "origin far corner"}, {"west"}, {"south"}}),
              NamesByPart(records, parts));
    ExpectEveryPartFitsOneFile(records, parts);
}

TEST(TableSplit, ASquareThatHoldsTooMuchIsQuarteredAndOnePositionCutInRuns)
{
    // Literal 79-byte names and texts make every entry 410 bytes, two to a block: one file holds
    // 131,066 of them.
    const std::string n(79, 'n');
    auto large = [&](int32_t x, int32_t y, const std::string& name) {
        return MakeRecord(x, y, name + n.substr(name.size()), 9, std::string(63, 'c'), n, n, n);
    };
    std::vector<WaypointRecord> spread, same;
    for (int32_t i = 0; i < 140000; ++i) {
        // Alternately in the south-west and the north-east quarter of square (0, 0).
        spread.push_back(i % 2 == 0 ? large(10, 10, "sw") : large(kSide - 10, kSide - 10, "ne"));
        same.push_back(large(100, 100, "p"));
    }
    std::vector<TablePart> parts = SplitTable(spread.data(), static_cast<int32_t>(spread.size()));
    ASSERT_EQ(2u, parts.size());
    EXPECT_EQ(70000, parts[0].count);
    EXPECT_EQ(std::string("sw"), std::string(spread[0].pointName, 2));
    EXPECT_EQ(std::string("ne"), std::string(spread[70000].pointName, 2));
    ExpectEveryPartFitsOneFile(spread, parts);

    parts = SplitTable(same.data(), static_cast<int32_t>(same.size()));
    ASSERT_EQ(2u, parts.size());
    EXPECT_EQ(131066, parts[0].count);
    EXPECT_EQ(140000 - 131066, parts[1].count);
    ExpectEveryPartFitsOneFile(same, parts);
}

TEST(TableSplit, EveryPointOnceInDocumentOrderWithinItsPartTheSameEveryTime)
{
    // Points all over the globe's range of map units, each named by its index.
    std::vector<WaypointRecord> records;
    uint32_t seed = 12345;
    for (int32_t i = 0; i < 5000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int32_t x = static_cast<int32_t>(static_cast<int64_t>(seed % 3000000000u) - 1500000000);
        seed = seed * 1103515245u + 12345u;
        const int32_t y = static_cast<int32_t>(seed % 2000000000u) - 1000000000;
        records.push_back(MakeRecord(x, y, std::to_string(i)));
    }
    std::vector<WaypointRecord> again = records;
    const std::vector<TablePart> parts = SplitTable(records.data(), static_cast<int32_t>(records.size()));
    EXPECT_EQ(NamesByPart(records, parts),
              NamesByPart(again, SplitTable(again.data(), static_cast<int32_t>(again.size()))));
    ExpectEveryPartFitsOneFile(records, parts);
    std::set<int> seen;
    int previousFirst = -1;
    for (const auto& names : NamesByPart(records, parts)) {
        EXPECT_GT(std::stoi(names[0]), previousFirst) << "parts in the order of their first points";
        previousFirst = std::stoi(names[0]);
        for (size_t k = 0; k < names.size(); ++k) {
            if (k > 0) {
                EXPECT_LT(std::stoi(names[k - 1]), std::stoi(names[k]));
            }
            EXPECT_TRUE(seen.insert(std::stoi(names[k])).second);
        }
    }
    EXPECT_EQ(5000u, seen.size());
}
