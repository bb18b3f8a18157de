// Labels that keep the order of a doubly linked list as nodes come and go, so that two nodes are
// compared by their labels alone: every label lies strictly between those of its neighbours.
// The list runs from a first node labelled 0 to a last one labelled kLastLabel, both fixed.
//
// A new node takes a label in the gap between its neighbours. When there is none, the smallest
// aligned range of labels around it that is sparse enough (at most 1.5^i nodes in a range of 2^i
// labels) is spread out evenly; that keeps every insertion at a logarithmic cost on the whole.
// The list is reached through three functions: prev(node) and next(node) give the neighbours,
// label(node) the node's label, to read and to set.
#pragma once

#include <algorithm>
#include <cstdint>

constexpr uint64_t kLastLabel = uint64_t(1) << 62;
// The label a node takes after its predecessor's when the gap allows: texts come in one piece
// after another, and a fixed step leaves room for the next ones, where the middle of the gap would
// use it up within 62 nodes.
constexpr uint64_t kLabelStep = uint64_t(1) << 32;

template <typename Prev, typename Next, typename Label>
void SpreadLabels(uint32_t node, uint32_t first, uint32_t last, Prev prev, Next next, Label label)
{
    const uint64_t around = label(prev(node));
    uint32_t left = node, right = node;  // the run counted so far, node included
    int64_t count = 1;
    double allowed = 1.0;
    for (int bits = 1; bits <= 62; ++bits) {
        allowed *= 1.5;
        const uint64_t low = around >> bits << bits, high = low + (uint64_t(1) << bits);
        while (prev(left) != first && label(prev(left)) >= low) {
            left = prev(left);
            ++count;
        }
        while (next(right) != last && label(next(right)) < high) {
            right = next(right);
            ++count;
        }
        if (static_cast<double>(count) > allowed) continue;
        // Strictly inside the range, so that no label is the first's or the last's.
        const uint64_t step = (high - low) / static_cast<uint64_t>(count + 1);
        uint64_t place = low;
        for (uint32_t at = left;; at = next(at)) {
            place += step;
            label(at) = place;
            if (at == right) break;
        }
        return;
    }
}

// Labels a node just linked in between its neighbours.
template <typename Prev, typename Next, typename Label>
void LabelNewNode(uint32_t node, uint32_t first, uint32_t last, Prev prev, Next next, Label label)
{
    const uint64_t low = label(prev(node)), high = label(next(node));
    if (high - low >= 2) {
        label(node) = low + std::min((high - low) / 2, kLabelStep);
    } else {
        SpreadLabels(node, first, last, prev, next, label);
    }
}
