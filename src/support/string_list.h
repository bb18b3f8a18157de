// A growable, ordered list of owned plain texts (each item its own heap copy).
#pragma once

#include <cstdint>

class StringList {
public:
    StringList() = default;
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;
    ~StringList();

    void Add(const char* text);
    // Adds a copy of count bytes at start (not NUL-terminated) as one item.
    void AddRange(const char* start, int32_t count);
    int32_t Find(const char* text) const;
    const char* ItemAt(int32_t index) const;
    void ReplaceAt(int32_t index, const char* text);
    void Clear();

    int32_t Count() const { return used_; }
    // Changes with every change to the list, from 1 on: whoever derived something from the items
    // (and keeps the list it derived it from) can tell cheaply whether it still holds.
    uint64_t Revision() const { return revision_; }

private:
    char** SlotForNewItem();

    char** entries_ = nullptr;
    int32_t used_ = 0;
    int32_t allocated_ = 0;
    uint64_t revision_ = 1;
};
