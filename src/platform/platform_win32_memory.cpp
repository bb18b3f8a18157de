// Windows: large blocks, from the heap.
#include <windows.h>

#include <cstdlib>

#include "platform/platform.h"

// ---- Memory ---------------------------------------------------------------------------

// Large pages on Windows need a privilege that a user's program does not hold: every block is the heap's.
void* NativeAllocateBlock(size_t bytes) { return AllocateHeapBlock(bytes); }
void* NativeAllocateZeroedBlock(size_t bytes) { return std::calloc(bytes == 0 ? 1 : bytes, 1); }
void* NativeResizeBlock(void* block, size_t bytes) { return ResizeHeapBlock(block, bytes); }
