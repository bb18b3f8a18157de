#include <gtest/gtest.h>

#include <map>
#include <utility>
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

// The records split as the table holds them, and put in the order the split gives.
std::vector<TablePart> Split(std::vector<WaypointRecord>& records)
{
    PackedTable table(records);
    std::vector<TablePart> parts = SplitTable(table.Records(), table.Count());
    records = table.Unpacked();
    return parts;
}

// Every part is a run of the table that one file holds: one map window, few enough blocks.
void ExpectEveryPartFitsOneFile(const std::vector<WaypointRecord>& records, const std::vector<TablePart>& parts)
{
    PackedTable table(records);
    int32_t next = 0;
    for (const TablePart& part : parts) {
        EXPECT_EQ(next, part.first);
        next += part.count;
        const TableLayout layout = MeasureTable(table.Records() + part.first, part.count);
        EXPECT_TRUE(layout.fitsOneWindow);
        EXPECT_LE(layout.blockCount, kMostBlocks);
    }
    EXPECT_EQ(static_cast<int32_t>(records.size()), next);
}

}  // namespace

namespace {

// A point's map units, as the reader makes them from degrees.
WaypointRecord At(double lat, double lon, const std::string& name)
{
    return MakeRecord(static_cast<int32_t>(lon * 85116.05), static_cast<int32_t>(lat * 111111.11), name);
}

// The parts as sets of names, whatever order the parts and their points come in.
std::set<std::set<std::string>> GroupsOf(const std::vector<WaypointRecord>& records,
                                         const std::vector<TablePart>& parts)
{
    std::set<std::set<std::string>> groups;
    for (const auto& names : NamesByPart(records, parts))
        groups.insert(std::set<std::string>(names.begin(), names.end()));
    return groups;
}

// How many squares of the fixed grid the points lie in.
size_t GridSquares(const std::vector<WaypointRecord>& records)
{
    std::set<std::pair<int64_t, int64_t>> squares;
    auto floorDivide = [](int64_t v, int64_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); };
    for (const WaypointRecord& r : records)
        squares.insert({floorDivide(r.x, kSplitSquareSide), floorDivide(r.y, kSplitSquareSide)});
    return squares.size();
}

}  // namespace

TEST(TableSplit, PointsNearEachOtherShareAFileAcrossTheMeridianAndTheEquator)
{
    // London on both sides of the prime meridian: one file. New York lies within one file's span
    // of it (74 degrees of longitude, 11 of latitude), so it may share London's; Tokyo may not.
    // The files come in the order of their first points.
    std::vector<WaypointRecord> records = {
        At(51.5007, -0.1246, "Big Ben"),         At(40.7128, -74.0060, "New York"),
        At(51.5081, -0.0759, "Tower of London"), At(51.4769, -0.0005, "Royal Observatory"),
        At(35.6762, 139.6503, "Tokyo"),          At(51.5030, 0.0032, "O2 Arena"),
    };
    std::vector<TablePart> parts = Split(records);
    EXPECT_EQ((std::vector<std::vector<std::string>>{
                  {"Big Ben", "New York", "Tower of London", "Royal Observatory", "O2 Arena"}, {"Tokyo"}}),
              NamesByPart(records, parts));
    // Without New York, London alone; Cape Town lies farther than a span south of it.
    records = {At(51.5007, -0.1246, "Big Ben"), At(-33.9249, 18.4241, "Cape Town"), At(51.5081, -0.0759, "Tower"),
               At(51.4769, -0.0005, "Observatory"), At(51.5030, 0.0032, "O2 Arena")};
    parts = Split(records);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"Big Ben", "Tower", "Observatory", "O2 Arena"}, {"Cape Town"}}),
              NamesByPart(records, parts));
    ExpectEveryPartFitsOneFile(records, parts);
    // Around map unit 0 on both axes, within one span: one file, where the grid would take three.
    records = {
        MakeRecord(2 * kSide + 5, 0, "east 1"),         MakeRecord(0, 0, "origin"),         MakeRecord(-1, 0, "west"),
        MakeRecord(kSide - 2, kSide - 2, "far corner"), MakeRecord(2 * kSide, 7, "east 2"), MakeRecord(0, -1, "south"),
    };
    parts = Split(records);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"east 1", "east 2"}, {"origin", "west", "far corner", "south"}}),
              NamesByPart(records, parts));
    ExpectEveryPartFitsOneFile(records, parts);
}

TEST(TableSplit, TheSamePointsInAnyOrderMakeTheSameGroupsAndNeverMoreFilesThanTheGrid)
{
    // Clusters a little farther apart than one span, a line across several spans, and points
    // scattered over the world.
    std::vector<WaypointRecord> records;
    uint32_t seed = 99;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int c = 0; c < 12; ++c) {
        for (int i = 0; i < 40; ++i) {
            const int32_t x = -1400000000 + c * (kSide + 1000000) * 3 + static_cast<int32_t>(next() % 3000000);
            records.push_back(MakeRecord(x, static_cast<int32_t>(next() % 3000000),
                                         "c" + std::to_string(c) + "." + std::to_string(i)));
        }
    }
    for (int i = 0; i < 300; ++i) records.push_back(MakeRecord(i * 150000, 50000000, "line" + std::to_string(i)));
    for (int i = 0; i < 300; ++i) {
        records.push_back(MakeRecord(static_cast<int32_t>(next() % 30000000) - 15000000,
                                     static_cast<int32_t>(next() % 20000000) - 10000000, "world" + std::to_string(i)));
    }
    std::vector<WaypointRecord> shuffled = records;
    for (size_t i = shuffled.size(); i > 1; --i) std::swap(shuffled[i - 1], shuffled[next() % i]);
    const std::vector<TablePart> parts = Split(records);
    const std::vector<TablePart> again = Split(shuffled);
    EXPECT_EQ(GroupsOf(records, parts), GroupsOf(shuffled, again));
    ExpectEveryPartFitsOneFile(records, parts);
    EXPECT_LE(parts.size(), GridSquares(records));
    // Each cluster, farther than a span from everything else, is one file.
    for (int c = 0; c < 12; ++c) {
        size_t holding = 0;
        for (const auto& group : GroupsOf(records, parts)) holding += group.count("c" + std::to_string(c) + ".0");
        EXPECT_EQ(1u, holding);
        for (const auto& group : GroupsOf(records, parts)) {
            if (group.count("c" + std::to_string(c) + ".0") != 0) {
                EXPECT_EQ(40u, group.size()) << c;
            }
        }
    }
}

TEST(TableSplit, APartThatHoldsTooMuchIsHalvedAndOnePositionCutInRuns)
{
    // Literal 79-byte names and texts make every entry 410 bytes, two to a block: one file holds
    // 131,066 of them.
    const std::string n(79, 'n');
    auto large = [&](int32_t x, int32_t y, const std::string& name) {
        return MakeRecord(x, y, name + n.substr(name.size()), 9, std::string(63, 'c'), n, n, n);
    };
    std::vector<WaypointRecord> spread, same;
    for (int32_t i = 0; i < 140000; ++i) {
        // Alternately at two places within one span: halved at the median, between them.
        spread.push_back(i % 2 == 0 ? large(10, 10, "sw") : large(kSide - 10, kSide - 10, "ne"));
        same.push_back(large(100, 100, "p"));
    }
    std::vector<TablePart> parts = Split(spread);
    ASSERT_EQ(2u, parts.size());
    EXPECT_EQ(70000, parts[0].count);
    EXPECT_EQ(std::string("sw"), std::string(spread[0].pointName, 2));
    EXPECT_EQ(std::string("ne"), std::string(spread[70000].pointName, 2));
    ExpectEveryPartFitsOneFile(spread, parts);

    parts = Split(same);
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
    const std::vector<TablePart> parts = Split(records);
    EXPECT_EQ(NamesByPart(records, parts), NamesByPart(again, Split(again)));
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
