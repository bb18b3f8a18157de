// The heap blocks of every layer (texts, lists, tables, buffers): malloc and realloc unless the
// platform's services table puts others in their place (a test's, that fails some of them).
#pragma once

#include <cstddef>

// As malloc and realloc: null when memory runs out, the old block then kept. Released with free.
void* AllocateHeapBlock(size_t bytes);
void* ResizeHeapBlock(void* block, size_t bytes);

// The two functions behind them. This layer is below the platform's, so it cannot see the
// services table: installing a table hands its heap entries down here, and nothing else calls it.
struct HeapBlockFunctions {
    void* (*allocate)(size_t bytes);
    void* (*resize)(void* block, size_t bytes);
};
void UseHeapBlockFunctions(const HeapBlockFunctions& functions);
