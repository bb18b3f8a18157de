// The order labels alone: after every insertion, in any pattern (at random, always after the same
// node, always at the front), the labels rise strictly along the list, and relabelling stays
// within a logarithmic cost per insertion on the whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "gpx/templates/ordered_labels.h"

namespace {

struct Node {
    uint32_t prev, next;
    uint64_t label;
};

constexpr uint32_t kFirst = 0, kLast = 1;

}  // namespace

TEST(OrderedLabels, LabelsRiseAlongTheListWhereverNodesGoIn)
{
    const char* const patterns[] = {"random", "after one node", "at the front"};
    for (int pattern = 0; pattern < 3; ++pattern) {
        std::vector<Node> nodes = {{kFirst, kLast, 0}, {kFirst, kLast, kLastLabel}};
        std::mt19937 random(11);
        int64_t relabelled = 0;
        auto prev = [&](uint32_t at) { return nodes[at].prev; };
        auto next = [&](uint32_t at) { return nodes[at].next; };
        auto label = [&](uint32_t at) -> uint64_t& {
            ++relabelled;  // every read and write of a label, an upper bound of the work
            return nodes[at].label;
        };
        const uint32_t count = 20000;
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t after = kFirst;
            if (pattern == 0) after = k == 0 ? kFirst : static_cast<uint32_t>(2 + random() % k);
            if (pattern == 1) after = k == 0 ? kFirst : 2;
            const uint32_t index = static_cast<uint32_t>(nodes.size());
            nodes.push_back({after, nodes[after].next, 0});
            nodes[nodes[after].next].prev = index;
            nodes[after].next = index;
            LabelNewNode(index, kFirst, kLast, prev, next, label);
        }
        uint64_t previous = 0;
        uint32_t seen = 0;
        for (uint32_t at = nodes[kFirst].next; at != kLast; at = nodes[at].next, ++seen) {
            ASSERT_GT(nodes[at].label, previous) << patterns[pattern];
            ASSERT_LT(nodes[at].label, kLastLabel) << patterns[pattern];
            previous = nodes[at].label;
        }
        EXPECT_EQ(count, seen);
        // About 2.3 n log n here; a quadratic relabelling would be some 600 times that.
        EXPECT_LT(relabelled, static_cast<int64_t>(8 * count * std::log2(count))) << patterns[pattern];
    }
}
