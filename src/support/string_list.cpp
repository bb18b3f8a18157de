#include "support/string_list.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "support/heap_blocks.h"

namespace {

char* CopyRange(const char* start, size_t count)
{
    char* copy = static_cast<char*>(AllocateHeapBlock(count + 1));
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, start, count);
    copy[count] = '\0';
    return copy;
}

}  // namespace

StringList::~StringList()
{
    Clear();
    std::free(entries_);
}

char** StringList::SlotForNewItem()
{
    if (used_ >= allocated_) {
        // 0, 4, 12, 28, 60, ...: only the pointers move, never the item texts.
        int32_t grown = allocated_ * 2 + 4;
        char** array = static_cast<char**>(AllocateHeapBlock(sizeof(char*) * static_cast<size_t>(grown)));
        if (array == nullptr) throw std::bad_alloc();
        if (used_ > 0) std::memcpy(array, entries_, sizeof(char*) * static_cast<size_t>(used_));
        std::free(entries_);
        entries_ = array;
        allocated_ = grown;
    }
    // The slot is already counted but holds no valid pointer yet; the caller must fill it at once,
    // since Clear frees each counted entry.
    return &entries_[used_++];
}

void StringList::Add(const char* text) { AddRange(text, static_cast<int32_t>(std::strlen(text))); }

void StringList::AddRange(const char* start, int32_t count)
{
    // The slot first: a copy made before it would be lost if making room failed.
    char** slot = SlotForNewItem();
    try {
        *slot = CopyRange(start, count < 0 ? 0 : static_cast<size_t>(count));
    } catch (...) {
        --used_;
        throw;
    }
    ++revision_;
}

int32_t StringList::Find(const char* text) const
{
    for (int32_t i = 0; i < used_; ++i) {
        if (std::strcmp(entries_[i], text) == 0) return i;
    }
    return -1;
}

const char* StringList::ItemAt(int32_t index) const { return index >= 0 && index < used_ ? entries_[index] : nullptr; }

void StringList::ReplaceAt(int32_t index, const char* text)
{
    if (index < 0 || index >= used_) return;
    char* copy = CopyRange(text, std::strlen(text));  // before the release: text may be the old item
    std::free(entries_[index]);
    entries_[index] = copy;
    ++revision_;
}

void StringList::Clear()
{
    for (int32_t i = 0; i < used_; ++i) std::free(entries_[i]);
    used_ = 0;
    ++revision_;
}
