// The indexed heap alone: after every push and every removal from any slot, the first index is
// the smallest, and each index knows the slot it stands in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "gpx/templates/indexed_heap.h"

TEST(IndexedHeap, AnyIndexLeavesAndTheOrderAndSlotsHold)
{
    std::mt19937 random(7);
    std::vector<int> keys(400);
    for (int& key : keys) key = static_cast<int>(random() % 100);  // many equal keys
    std::vector<size_t> slots(keys.size(), SIZE_MAX);
    auto before = [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; };
    auto placed = [&](uint32_t index, size_t slot) { slots[index] = slot; };
    std::vector<uint32_t> heap, inside;
    for (int step = 0; step < 8000; ++step) {
        const bool push = inside.empty() || (inside.size() < keys.size() && random() % 3 != 0);
        if (push) {
            uint32_t index;
            do {
                index = static_cast<uint32_t>(random() % keys.size());
            } while (slots[index] != SIZE_MAX);
            PushOntoHeap(heap, index, before, placed);
            inside.push_back(index);
        } else {
            // Any of them, the first and the last included.
            const size_t pick = random() % inside.size();
            const uint32_t index = inside[pick];
            inside.erase(inside.begin() + static_cast<std::ptrdiff_t>(pick));
            RemoveFromHeap(heap, slots[index], before, placed);
            slots[index] = SIZE_MAX;
        }
        ASSERT_EQ(inside.size(), heap.size());
        for (size_t slot = 0; slot < heap.size(); ++slot) {
            ASSERT_EQ(slot, slots[heap[slot]]) << "step " << step;
            ASSERT_TRUE(slot == 0 || !before(heap[slot], heap[(slot - 1) / 2])) << "step " << step;
        }
        if (!heap.empty()) {
            const int smallest = keys[*std::min_element(inside.begin(), inside.end(), before)];
            ASSERT_EQ(smallest, keys[heap.front()]) << "step " << step;
        }
    }
}
