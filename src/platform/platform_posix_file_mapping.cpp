// POSIX systems (Linux): a whole input file mapped for reading, and the bus error that a file cut
// short meanwhile raises turned into blanks and a fault to tell.
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/mapped_file_slots.h"
#include "platform/platform.h"

namespace {

size_t pageSize = 0;
volatile sig_atomic_t faulted = 0;
struct sigaction previousHandler;

// From the page that failed to the end of its mapping, fresh pages take the file's place: blanks
// up to the end of the text, which keep the reader's rule that a text holds no NUL, zeros after
// it. The access that failed is made again on return. A bus error elsewhere is the previous
// handler's, as if this one had never been.
void OnBusError(int, siginfo_t* info, void*)
{
    const char* at = static_cast<const char*>(info->si_addr);
    MappedSlot* slot = MappedSlotHolding(at);
    if (slot != nullptr) {
        const MappedSlotHeld held(*slot);
        slot->replaced.store(true);
        char* start = slot->start.load();
        char* page = start + static_cast<size_t>(at - start) / pageSize * pageSize;
        const size_t span = static_cast<size_t>(start + slot->length.load() - page);
        if (mmap(page, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            volatile char* fill = page;
            for (char* p = page; p < start + slot->text.load(); ++p) *fill++ = ' ';
            // The first byte of the text begins a tag, so that a search back for one stops there.
            if (page == start) *start = '<';
            mprotect(page, span, PROT_READ);
            faulted = 1;
            return;
        }
    }
    sigaction(SIGBUS, &previousHandler, nullptr);
}

void CatchBusErrors()
{
    static bool caught = false;
    if (caught) return;
    caught = true;
    pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previousHandler);
}

}  // namespace

bool NativeMapFileForReading(FileHandle file, uint32_t size, MappedFile* view)
{
    CatchBusErrors();
    MappedSlot* slot = FreeMappedSlot();
    if (slot == nullptr || size == 0) return false;
    // Room for the file's pages and one page more, which stays zeros: whatever the file's size,
    // at least a page of zeros follows its text.
    const size_t fileSpan = (static_cast<size_t>(size) + pageSize - 1) / pageSize * pageSize;
    const size_t length = fileSpan + pageSize;
    void* base = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return false;
    // The file stays open, so that whether it was cut short can still be asked after the walk.
    const int kept = dup(static_cast<int>(file));
    if (kept < 0 || mmap(base, fileSpan, PROT_READ, MAP_PRIVATE | MAP_FIXED, static_cast<int>(file), 0) == MAP_FAILED) {
        if (kept >= 0) close(kept);
        munmap(base, length);
        return false;
    }
    PublishMappedSlot(*slot, static_cast<char*>(base), length, size);
    view->bytes = static_cast<const char*>(base);
    view->size = size;
    view->length = length;
    view->mapping = kept;
    return true;
}

void NativeUnmapFile(MappedFile& view)
{
    if (view.bytes == nullptr) return;
    MappedSlot* slot = MappedSlotStartingAt(view.bytes);
    if (slot != nullptr) slot->start.store(nullptr);
    munmap(const_cast<char*>(view.bytes), view.length);
    close(static_cast<int>(view.mapping));
    view = MappedFile{};
}

void ReleaseMappedPages(const MappedFile& view, const char* from, const char* to)
{
    MappedSlot* slot = MappedSlotStartingAt(view.bytes);
    if (slot == nullptr) return;
    // Only the file's own pages: the zeros after it are no file's to read again.
    const auto base = reinterpret_cast<uintptr_t>(view.bytes);
    const uintptr_t fileEnd = base + (view.size + pageSize - 1) / pageSize * pageSize;
    const uintptr_t first = (std::max(reinterpret_cast<uintptr_t>(from), base) + pageSize - 1) / pageSize * pageSize;
    const uintptr_t last = std::min(reinterpret_cast<uintptr_t>(to), fileEnd) / pageSize * pageSize;
    if (first >= last) return;
    const MappedSlotHeld held(*slot);
    if (!slot->replaced.load()) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

bool TakeMappedFileFault(const MappedFile& view)
{
    // A file cut short within its last page gives zeros there, and no bus error.
    struct stat now;
    const bool shorter = view.bytes != nullptr && fstat(static_cast<int>(view.mapping), &now) == 0 &&
                         now.st_size < static_cast<off_t>(view.size);
    const bool was = faulted != 0;
    faulted = 0;
    return was || shorter;
}
