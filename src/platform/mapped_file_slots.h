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
    std::atomic<bool> busy{false};      // pages are being given back, or replaced: one at a time
};

// Held while pages of the slot's mapping are given back or replaced, so that pages of blanks are
// never given back (they would read as zeros then). Spins: either takes a moment, and the holder
// never touches the mapping meanwhile, so a fault handler may wait here too.
struct MappedSlotHeld {
    explicit MappedSlotHeld(MappedSlot& held) : slot(held)
    {
        for (bool expected = false; !slot.busy.compare_exchange_weak(expected, true); expected = false) {}
    }
    ~MappedSlotHeld() { slot.busy.store(false); }
    MappedSlotHeld(const MappedSlotHeld&) = delete;
    MappedSlotHeld& operator=(const MappedSlotHeld&) = delete;
    MappedSlot& slot;
};

// A slot no mapping holds, or null when all are taken (the file is read instead then).
MappedSlot* FreeMappedSlot();
void PublishMappedSlot(MappedSlot& slot, char* start, size_t length, size_t text);
// The slot whose mapping holds the address (for a fault), or begins at it (to let it go); null
// for none.
MappedSlot* MappedSlotHolding(const char* at);
MappedSlot* MappedSlotStartingAt(const char* start);
