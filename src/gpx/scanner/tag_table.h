// The one hash table of tags, with a number each, for the large cases of the reader and the
// template filling: the end-tag trail's names, the missing tags, the placeholders of a template
// kept as pieces.
//
// A tag is known by its hash, its length and a key of the caller's that tells where
// its bytes are; the caller's test `same(key)` tells two tags of equal hash and length apart, so
// the table holds no copies and allocates only as it grows. Keys, lengths and numbers are 32-bit:
// texts are below 2 GiB. Callers that keep their tags as ranges of one text use the Range forms,
// whose key is the range's offset, and hash them with HashTag under the base they are given; the
// template pieces, whose tags are joined from parts, hash them with HashTagBytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gpx/scanner/tag_hash.h"
#include "platform/platform.h"

class TagTable {
public:
    void Clear()
    {
        slots_.assign(slots_.empty() ? 0 : kSmallest, Slot{});
        used_ = 0;
    }
    size_t Size() const { return used_; }
    // Room for count tags, so that adding them rehashes nothing.
    void Reserve(size_t count)
    {
        size_t size = slots_.empty() ? kSmallest : slots_.size();
        while (size < 2 * count) size *= 2;
        if (size > slots_.size()) Rehash(size);
    }

    // The number stored for the tag, or null.
    template <typename Same>
    uint32_t* Find(uint64_t hash, size_t length, Same same)
    {
        if (slots_.empty()) return nullptr;
        Slot& slot = SlotFor(Spread(hash, length), length, same);
        return slot.length != kFree ? &slot.value : nullptr;
    }
    template <typename Same>
    const uint32_t* Find(uint64_t hash, size_t length, Same same) const
    {
        return const_cast<TagTable*>(this)->Find(hash, length, same);
    }
    // Stores the number unless the tag is there already; true when stored.
    template <typename Same>
    bool Insert(uint64_t hash, size_t length, uint32_t key, uint32_t value, Same same)
    {
        if (2 * (used_ + 1) > slots_.size()) Rehash(slots_.empty() ? kSmallest : 2 * slots_.size());
        const uint32_t spread = Spread(hash, length);
        Slot& slot = SlotFor(spread, length, same);
        if (slot.length != kFree) return false;
        slot = Slot{spread, static_cast<uint32_t>(length), key, value};
        ++used_;
        return true;
    }

    uint32_t* FindRange(uint64_t hashBase, const char* base, const char* tag, size_t length)
    {
        return Find(HashTag(hashBase, tag, static_cast<int64_t>(length)), length,
                    [&](uint32_t key) { return std::memcmp(base + key, tag, length) == 0; });
    }
    bool InsertRange(uint64_t hashBase, const char* base, size_t offset, size_t length, uint32_t value)
    {
        const char* tag = base + offset;
        return Insert(HashTag(hashBase, tag, static_cast<int64_t>(length)), length, static_cast<uint32_t>(offset),
                      value, [&](uint32_t key) { return std::memcmp(base + key, tag, length) == 0; });
    }

private:
    static constexpr uint32_t kFree = UINT32_MAX;
    static constexpr size_t kSmallest = 64;  // a power of two, as every size: the mask takes the low bits
    // Sixteen bytes, so that a probe mostly stays within one cache line. Tags whose hashes share
    // the 32 bits kept here are told apart by `same` (or, for the pieces, by their heap).
    struct Slot {
        uint32_t hash = 0;
        uint32_t length = kFree, key = 0, value = 0;
    };

    // HashTagBytes leaves its low bits unmixed: its value for a one-byte tag is the byte.
    static uint32_t Spread(uint64_t hash, size_t length)
    {
        hash ^= length;
        hash = (hash ^ (hash >> 31)) * 0x7FB5D329728EA185ULL;
        return static_cast<uint32_t>(hash ^ (hash >> 32));
    }

    template <typename Same>
    Slot& SlotFor(uint32_t spread, size_t length, Same same)
    {
        const size_t mask = slots_.size() - 1;
        for (size_t i = spread & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.length == kFree) return slot;
            if (slot.hash == spread && slot.length == length && same(slot.key)) return slot;
        }
    }

    void Rehash(size_t size)
    {
        BlockVector<Slot> old(size);
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.length == kFree) continue;
            size_t i = slot.hash & mask;
            while (slots_[i].length != kFree) i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    BlockVector<Slot> slots_;  // every slot is written at once
    size_t used_ = 0;
};
