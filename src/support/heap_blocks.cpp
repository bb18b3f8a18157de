#include "support/heap_blocks.h"

#include <cstdlib>

HeapFailureFunction HeapFailureOverride = nullptr;

void* AllocateHeapBlock(size_t bytes)
{
    if (HeapFailureWanted(bytes)) return nullptr;
    return std::malloc(bytes);
}

void* ResizeHeapBlock(void* block, size_t bytes)
{
    if (HeapFailureWanted(bytes)) return nullptr;
    return std::realloc(block, bytes);
}
