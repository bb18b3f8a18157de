// The input files mapped now, for the handler of a fault in one (a bus error on POSIX, an in-page
// error on Windows), which may only look at what is already there: a slot's sizes are set before
// its start is, and its start is cleared before its mapping goes. Maps are made on one thread.
#pragma once

#include <atomic>
#include <cstddef>

struct MappedSlot {
    std::atomic<char*> start{nullptr};
    std::atomic<size_t> length{0};      // the whole mapping
    std::atomic<size_t> text{0};        // of which the file's text
    std::atomic<bool> replaced{false};  // the mapping is gone and memory of our own stands there
};

// A slot no mapping holds, or null when all are taken (the file is read instead then).
MappedSlot* FreeMappedSlot();
void PublishMappedSlot(MappedSlot& slot, char* start, size_t length, size_t text);
// The slot whose mapping holds the address (for a fault), or begins at it (to let it go); null
// for none.
MappedSlot* MappedSlotHolding(const char* at);
MappedSlot* MappedSlotStartingAt(const char* start);
