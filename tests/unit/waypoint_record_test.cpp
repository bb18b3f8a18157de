#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/waypoint_record.h"
#include "test_support.h"

namespace {

// Records of every text length from empty to full, one field left without its NUL.
std::vector<WaypointRecord> VariedRecords(int count, int seed)
{
    std::vector<WaypointRecord> records;
    for (int i = 0; i < count; ++i) {
        const int n = (i * 7 + seed) % 80;
        records.push_back(MakeRecord(i, -i - seed, std::string(static_cast<size_t>(n), 'n'), i % 19,
                                     std::string(static_cast<size_t>(n % 64), 'c'), std::to_string(i + seed), "",
                                     std::string(79 - static_cast<size_t>(n), '3')));
        if (i % 97 == 0) std::memset(records.back().info2, '2', sizeof records.back().info2);
    }
    return records;
}

bool SameRecord(const WaypointRecord& a, const WaypointRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(PackedPoints, KeepEveryRecordWholeAcrossBlocksAndTables)
{
    // Some 3 MB of points: many blocks, a point never moved once added.
    const std::vector<WaypointRecord> first = VariedRecords(9000, 1), second = VariedRecords(500, 5);
    WaypointTableData table, part, empty;
    for (const WaypointRecord& record : first) ASSERT_NE(nullptr, AddRecord(table, record));
    const PackedPoint* const firstPoint = table.records[0];
    for (const WaypointRecord& record : second) ASSERT_NE(nullptr, AddRecord(part, record));
    EXPECT_LT(table.records[1] - table.records[0], 400) << "a point takes little more than its texts";
    EXPECT_GE(table.blockBytes, size_t(512) << 10) << "blocks grow as the table does, so that there are few";

    // The part's points join the table's end as they are, and the part is left empty.
    const PackedPoint* const partPoint = part.records[0];
    ASSERT_TRUE(AdoptRecords(table, part));
    ASSERT_TRUE(AdoptRecords(table, empty));
    EXPECT_EQ(0, part.recordCount);
    EXPECT_EQ(nullptr, part.blocks);
    ASSERT_EQ(9500, table.recordCount);
    EXPECT_EQ(firstPoint, table.records[0]);
    EXPECT_EQ(partPoint, table.records[9000]);
    // Points added after an adoption go on after the adopted ones.
    ASSERT_NE(nullptr, AddRecord(table, first[3]));

    for (int32_t i = 0; i < table.recordCount; ++i) {
        const auto at = static_cast<size_t>(i);
        const WaypointRecord& expected = at < 9000 ? first[at] : at < 9500 ? second[at - 9000] : first[3];
        ASSERT_TRUE(SameRecord(expected, UnpackRecord(*table.records[i]))) << i;
    }
    EXPECT_EQ(80, table.records[97]->lengths[3]) << "a field without its NUL is packed to its end, no further";
    ReleaseRecords(table);
    EXPECT_EQ(0, table.recordCount);
    EXPECT_EQ(nullptr, table.records);
}
