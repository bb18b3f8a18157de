// A binary min-heap of indexes that tells each index where it stands, so that any one of them
// can leave it, not only the first. before(a, b) orders two indexes; placed(index, slot) is told
// every slot an index moves to, for the caller to keep beside the index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <typename Before, typename Placed>
void SiftUpInHeap(std::vector<uint32_t>& heap, size_t slot, Before before, Placed placed)
{
    const uint32_t index = heap[slot];
    while (slot > 0) {
        const size_t parent = (slot - 1) / 2;
        if (!before(index, heap[parent])) break;
        heap[slot] = heap[parent];
        placed(heap[slot], slot);
        slot = parent;
    }
    heap[slot] = index;
    placed(index, slot);
}

// The slot the index comes to rest in.
template <typename Before, typename Placed>
size_t SiftDownInHeap(std::vector<uint32_t>& heap, size_t slot, Before before, Placed placed)
{
    const uint32_t index = heap[slot];
    for (;;) {
        size_t child = 2 * slot + 1;
        if (child >= heap.size()) break;
        if (child + 1 < heap.size() && before(heap[child + 1], heap[child])) ++child;
        if (!before(heap[child], index)) break;
        heap[slot] = heap[child];
        placed(heap[slot], slot);
        slot = child;
    }
    heap[slot] = index;
    placed(index, slot);
    return slot;
}

template <typename Before, typename Placed>
void PushOntoHeap(std::vector<uint32_t>& heap, uint32_t index, Before before, Placed placed)
{
    heap.push_back(index);
    SiftUpInHeap(heap, heap.size() - 1, before, placed);
}

// Takes out the index at slot: the last one fills the gap and moves to where it belongs.
template <typename Before, typename Placed>
void RemoveFromHeap(std::vector<uint32_t>& heap, size_t slot, Before before, Placed placed)
{
    const uint32_t last = heap.back();
    heap.pop_back();
    if (slot == heap.size()) return;
    heap[slot] = last;
    placed(last, slot);
    // It goes down or up, not both: up from where it rests, when it did not go down.
    SiftUpInHeap(heap, SiftDownInHeap(heap, slot, before, placed), before, placed);
}
