// The heap blocks of every layer (texts, lists, tables, buffers): malloc and realloc, with a seam
// through which tests make any one of them fail.
#pragma once

#include <cstddef>

// As malloc and realloc: null when memory runs out, the old block then kept. Released with free.
void* AllocateHeapBlock(size_t bytes);
void* ResizeHeapBlock(void* block, size_t bytes);

using HeapFailureFunction = bool (*)(size_t bytes);
// Null in production. Tests set it to make any one of those blocks fail: true fails it.
extern HeapFailureFunction HeapFailureOverride;
// Whether the seam fails a block of this size; for allocators built on other calls.
inline bool HeapFailureWanted(size_t bytes) { return HeapFailureOverride != nullptr && HeapFailureOverride(bytes); }
