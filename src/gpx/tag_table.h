// A hash table of tags with a number each, for the large cases of the reader and the template
// filling: tags are ranges (offset, length) of a text the caller keeps and passes to every call,
// so the table holds no copies and allocates only as it grows. Offsets, lengths and numbers are
// 32-bit: texts are below 2 GiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gpx/tag_hash.h"
#include "platform/platform.h"

class TagTable {
public:
    void Clear()
    {
        slots_.assign(slots_.empty() ? 0 : 64, Slot{});
        used_ = 0;
    }
    size_t Size() const { return used_; }

    // The number stored for the tag, or null.
    uint32_t* Find(const char* base, const char* tag, size_t length)
    {
        if (slots_.empty()) return nullptr;
        Slot& slot = SlotFor(base, tag, length, Hash(tag, length));
        return slot.length != kFree ? &slot.value : nullptr;
    }

    // Stores the number for the tag at base + offset unless the tag is there already; true when stored.
    bool Insert(const char* base, size_t offset, size_t length, uint32_t value)
    {
        if (2 * (used_ + 1) > slots_.size()) Grow(base);
        uint32_t hash = Hash(base + offset, length);
        Slot& slot = SlotFor(base, base + offset, length, hash);
        if (slot.length != kFree) return false;
        slot = Slot{hash, static_cast<uint32_t>(offset), static_cast<uint32_t>(length), value};
        ++used_;
        return true;
    }

private:
    static constexpr uint32_t kFree = UINT32_MAX;
    struct Slot {
        uint32_t hash = 0;
        uint32_t offset = 0, length = kFree, value = 0;
    };

    // Keyed per process: the tags come from the input, and a fixed hash would let a file put
    // them all in one run of slots.
    static uint32_t Hash(const char* tag, size_t length)
    {
        return static_cast<uint32_t>(HashTag(tag, static_cast<int64_t>(length)));
    }

    Slot& SlotFor(const char* base, const char* tag, size_t length, uint32_t hash)
    {
        size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.length == kFree) return slot;
            if (slot.hash == hash && slot.length == length && std::memcmp(base + slot.offset, tag, length) == 0) {
                return slot;
            }
        }
    }

    void Grow(const char* base)
    {
        const size_t size = slots_.empty() ? 64 : slots_.size() * 2;  // a power of two, for the mask
        std::vector<Slot, BlockAllocator<Slot>> old(size);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.length != kFree) SlotFor(base, base + slot.offset, slot.length, slot.hash) = slot;
        }
    }

    std::vector<Slot, BlockAllocator<Slot>> slots_;  // every slot is written at once
    size_t used_ = 0;
};
