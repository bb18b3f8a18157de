#include "support/heap_blocks.h"

#include <cstdlib>

namespace {

void* Allocate(size_t bytes) { return std::malloc(bytes); }
void* Resize(void* block, size_t bytes) { return std::realloc(block, bytes); }

// Constant-initialised, so that blocks made during static initialisation find it in place.
HeapBlockFunctions inUse = {Allocate, Resize};

}  // namespace

void* AllocateHeapBlock(size_t bytes) { return inUse.allocate(bytes); }

void* ResizeHeapBlock(void* block, size_t bytes) { return inUse.resize(block, bytes); }

void UseHeapBlockFunctions(const HeapBlockFunctions& functions) { inUse = functions; }
