// POSIX systems (Linux): large blocks, on large pages where the system has them.
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
// ---- Memory ---------------------------------------------------------------------------

namespace {

#ifdef MADV_HUGEPAGE
constexpr size_t kLargePage = size_t(2) << 20;
#else
constexpr size_t kLargePage = 0;
#endif

// The advice covers every page the block touches, not only its whole large pages, so the mapping
// stays in one piece and realloc can still move it without copying. A hint: its failure changes
// nothing.
void AdviseLargePages(void* block, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kPage = 4096;
    uintptr_t first = reinterpret_cast<uintptr_t>(block) & ~(kPage - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes + kPage - 1) & ~(kPage - 1);
    madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace

// A block of less than two large pages holds at most one whole one: not worth asking.
static bool BlockGetsLargePages(size_t bytes) { return kLargePage != 0 && bytes >= 2 * kLargePage; }

void* NativeAllocateBlock(size_t bytes)
{
    // A block from malloc starts anywhere, and the pages from there to the first large page
    // boundary, and from the last one to its end, would stay small.
    if (!BlockGetsLargePages(bytes)) return AllocateHeapBlock(bytes);
    void* block = nullptr;
    if (posix_memalign(&block, kLargePage, bytes) != 0) return nullptr;
    AdviseLargePages(block, bytes);
    return block;
}

void* NativeAllocateZeroedBlock(size_t bytes)
{
    // calloc would leave the ends of a large block to small pages.
    if (!BlockGetsLargePages(bytes)) return std::calloc(bytes == 0 ? 1 : bytes, 1);
    void* block = AllocateBlock(bytes);
    if (block != nullptr) std::memset(block, 0, bytes);
    return block;
}

void* NativeResizeBlock(void* block, size_t bytes)
{
    void* resized = ResizeHeapBlock(block, bytes);
    if (resized != nullptr && BlockGetsLargePages(bytes)) AdviseLargePages(resized, bytes);
    return resized;
}
