// A table entry of 32 bits that holds nothing, one index of its own, or the number of a list of
// them kept elsewhere: most tags have one placeholder, and need no list.
#pragma once

#include <cstdint>

constexpr uint32_t kEmptyEntry = UINT32_MAX;
constexpr uint32_t kOneIndexFlag = 0x80000000u;  // indexes and list numbers stay below it

constexpr uint32_t EntryOfOne(uint32_t index) { return kOneIndexFlag | index; }
constexpr uint32_t EntryOfList(uint32_t list) { return list; }
constexpr bool HoldsOne(uint32_t entry) { return entry != kEmptyEntry && (entry & kOneIndexFlag) != 0; }
constexpr bool HoldsList(uint32_t entry) { return (entry & kOneIndexFlag) == 0; }
// The index of an entry that holds one.
constexpr uint32_t OneIndexOf(uint32_t entry) { return entry & ~kOneIndexFlag; }
// The list number of an entry that holds a list.
constexpr uint32_t ListOf(uint32_t entry) { return entry; }

static_assert(!HoldsOne(kEmptyEntry) && !HoldsList(kEmptyEntry), "empty is neither");
static_assert(HoldsOne(EntryOfOne(0)) && OneIndexOf(EntryOfOne(12345)) == 12345, "one index");
static_assert(HoldsList(EntryOfList(0)) && ListOf(EntryOfList(7)) == 7, "a list");
