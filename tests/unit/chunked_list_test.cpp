// The reader's chunked lists, with chunks of eight or 32 entries, so that every operation meets
// chunk boundaries within a few dozen entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gpx/scanner/chunked_list.h"
#include "gpx/scanner/end_tag_trail.h"

namespace {

using SmallOffsets = ChunkedList<uint32_t, 3>;
using SmallKeys = ChunkedList<uint8_t, 5>;  // room for two blocks of sixteen per chunk

TEST(ChunkedList, EntriesReadBackAcrossChunksAndAfterClearing)
{
    SmallOffsets list;
    for (int round = 0; round < 2; ++round) {
        for (uint32_t i = 0; i < 61; ++i) list.push_back(3 * i + 1);
        ASSERT_EQ(61u, list.size());
        for (uint32_t i = 0; i < 61; ++i) ASSERT_EQ(3 * i + 1, list[i]) << "round " << round << ", entry " << i;
        // Runs stop at the end of their chunk, or at the bound given.
        size_t length = 0;
        EXPECT_EQ(10u, *list.Run(3, 61, length));
        EXPECT_EQ(5u, length);
        list.Run(8, 10, length);
        EXPECT_EQ(2u, length);
        list.clear();
        EXPECT_EQ(0u, list.size());
    }
    list.release();
    list.push_back(7);
    EXPECT_EQ(7u, list[0]);
}

TEST(ChunkedList, LowerBoundAndHoldsSearchAcrossChunks)
{
    SmallOffsets list;
    for (uint32_t i = 0; i < 40; ++i) list.push_back(10 * i);
    struct Case {
        size_t first, last;
        uint32_t value;
        size_t expected;
    };
    for (const Case& c : {Case{0, 40, 0, 0}, Case{0, 40, 75, 8}, Case{0, 40, 80, 8}, Case{9, 40, 80, 9},
                          Case{0, 40, 391, 40}, Case{5, 20, 500, 20}, Case{17, 17, 0, 17}}) {
        EXPECT_EQ(c.expected, list.LowerBound(c.first, c.last, c.value)) << c.first << ".." << c.last << " " << c.value;
    }
    EXPECT_TRUE(list.Holds(0, 390));
    EXPECT_TRUE(list.Holds(8, 80));
    EXPECT_FALSE(list.Holds(9, 80)) << "only entries from the first index on count";
    EXPECT_FALSE(list.Holds(0, 85));
}

TEST(ChunkedList, KeySearchFindsTheFirstKeyAcrossChunkBoundaries)
{
    // A hundred keys of 0 with a 5 at each position in turn: the search from every start finds
    // it, whichever chunk and block it lies in and however far from the start.
    for (size_t at = 0; at < 100; ++at) {
        SmallKeys keys;
        for (size_t i = 0; i < 100; ++i) keys.push_back(i == at ? 5 : 0);
        for (size_t from = 0; from < 100; ++from) {
            EXPECT_EQ(from <= at ? at : 100u, NextWithKey(keys, from, 100, 5)) << "key at " << at << ", from " << from;
        }
        EXPECT_EQ(at < 50 ? at : 50u, NextWithKey(keys, 0, 50, 5)) << "the bound ends the search";
    }
}

}  // namespace
