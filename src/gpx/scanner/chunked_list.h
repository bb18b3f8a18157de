// A list that grows in fixed chunks, for the reader's long lists of offsets and keys.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "platform/platform.h"

// A list kept in fixed chunks of 2^ChunkBits entries: a track file's millions of end tags then take
// their own size in memory, not the up to twice as much that a growing array holds while it
// moves. The first chunk grows as an array up to that size, so that a short list takes little.
template <typename Entry, size_t ChunkBits>
class ChunkedList {
public:
    static constexpr size_t kChunkBytes = (size_t(1) << ChunkBits) * sizeof(Entry);
    size_t size() const { return count_; }
    Entry operator[](size_t i) const { return chunks_[i >> ChunkBits][i & kChunkMask]; }
    void push_back(Entry entry)
    {
        if (count_ < kChunkSize) {
            if (first_.size() == first_.capacity()) {
                first_.reserve(std::min(kChunkSize, std::max<size_t>(1024, 2 * first_.size())));
            }
            first_.push_back(entry);
            if (chunks_.empty()) chunks_.push_back(nullptr);
            chunks_[0] = first_.data();
            ++count_;
            return;
        }
        if ((count_ >> ChunkBits) == chunks_.size()) AddChunk();
        chunks_[count_ >> ChunkBits][count_ & kChunkMask] = entry;
        ++count_;
    }
    void clear()
    {
        first_.clear();
        count_ = 0;
    }
    void release()
    {
        std::vector<Entry>().swap(first_);
        std::vector<Entry*>().swap(chunks_);
        std::vector<std::unique_ptr<Entry, BlockRelease>>().swap(storage_);
        count_ = 0;
    }
    // The entries from index i on that lie in i's chunk, at most up to last.
    const Entry* Run(size_t i, size_t last, size_t& length) const
    {
        length = std::min(last, (i | kChunkMask) + 1) - i;
        return chunks_[i >> ChunkBits] + (i & kChunkMask);
    }
    // The first index in [first, last) whose entry is at least value, or last (the entries are in
    // ascending order).
    size_t LowerBound(size_t first, size_t last, Entry value) const
    {
        while (first < last) {
            size_t middle = first + (last - first) / 2;
            if ((*this)[middle] < value)
                first = middle + 1;
            else
                last = middle;
        }
        return first;
    }
    // Whether value is among the entries from index first on.
    bool Holds(size_t first, Entry value) const
    {
        size_t at = LowerBound(first, count_, value);
        return at < count_ && (*this)[at] == value;
    }

private:
    static constexpr size_t kChunkSize = size_t(1) << ChunkBits, kChunkMask = kChunkSize - 1;
    struct BlockRelease {
        void operator()(Entry* block) const { std::free(block); }
    };
    void AddChunk()
    {
        // A list that needs a second chunk is a large one and fills its chunks to the end.
        chunks_.reserve(chunks_.size() + 1);  // so that nothing can fail once the chunk is had
        storage_.reserve(storage_.size() + 1);
        Entry* chunk = static_cast<Entry*>(AllocateBlock(kChunkBytes));
        if (chunk == nullptr) throw std::bad_alloc();
        storage_.emplace_back(chunk);
        chunks_.push_back(chunk);
    }

    std::vector<Entry> first_;
    std::vector<Entry*> chunks_;
    std::vector<std::unique_ptr<Entry, BlockRelease>> storage_;  // of the chunks after the first
    size_t count_ = 0;
};
