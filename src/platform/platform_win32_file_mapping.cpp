// Windows: a whole input file mapped for reading through a file mapping, and the in-page error
// that a failing disk raises turned into blanks and a fault to tell.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/mapped_file_slots.h"
#include "platform/platform.h"

namespace {

std::atomic<bool> faulted{false};

// The view goes and committed memory takes its place at the same address: blanks up to the end
// of the text, which keep the reader's rule that a text holds no NUL, zeros after it, and a '<'
// first, so that a search back for a tag stops there. The access that failed is made again.
LONG CALLBACK OnInPageError(EXCEPTION_POINTERS* exception)
{
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    if (record->ExceptionCode != EXCEPTION_IN_PAGE_ERROR || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    MappedSlot* slot = MappedSlotHolding(reinterpret_cast<const char*>(record->ExceptionInformation[1]));
    if (slot == nullptr) return EXCEPTION_CONTINUE_SEARCH;
    const MappedSlotHeld held(*slot);
    // Another thread's fault may have put the memory in place meanwhile: the access is made again.
    if (slot->replaced.load()) return EXCEPTION_CONTINUE_EXECUTION;
    char* start = slot->start.load();
    const size_t length = slot->length.load();
    if (!UnmapViewOfFile(start) || VirtualAlloc(start, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE) != start)
        return EXCEPTION_CONTINUE_SEARCH;
    for (size_t k = 0; k < slot->text.load(); ++k) start[k] = ' ';
    start[0] = '<';
    DWORD before = 0;
    VirtualProtect(start, length, PAGE_READONLY, &before);
    slot->replaced.store(true);
    faulted.store(true);
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

bool NativeMapFileForReading(FileHandle file, uint32_t size, MappedFile* view)
{
    static void* handler = AddVectoredExceptionHandler(1, OnInPageError);
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    // The system fills the rest of the last page with zeros; a file that leaves too few there is
    // read instead, since a view cannot have pages of its own after it.
    const size_t page = system.dwPageSize;
    const size_t rest = size % page;
    MappedSlot* slot = FreeMappedSlot();
    if (handler == nullptr || slot == nullptr || size == 0 || rest == 0 || page - rest < kMappedZeros) return false;
    HANDLE mapping = CreateFileMappingW(reinterpret_cast<HANDLE>(file), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) return false;
    // In a 32-bit process, a large file may find no room in the address space.
    void* base = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (base == nullptr) {
        CloseHandle(mapping);
        return false;
    }
    const size_t length = size - rest + page;
    PublishMappedSlot(*slot, static_cast<char*>(base), length, size);
    view->bytes = static_cast<const char*>(base);
    view->size = size;
    view->length = length;
    view->mapping = reinterpret_cast<intptr_t>(mapping);
    return true;
}

void NativeUnmapFile(MappedFile& view)
{
    if (view.bytes == nullptr) return;
    MappedSlot* slot = MappedSlotStartingAt(view.bytes);
    const bool replaced = slot != nullptr && slot->replaced.load();
    if (slot != nullptr) slot->start.store(nullptr);
    void* base = const_cast<char*>(view.bytes);
    if (replaced) {
        VirtualFree(base, 0, MEM_RELEASE);
    } else {
        UnmapViewOfFile(base);
    }
    CloseHandle(reinterpret_cast<HANDLE>(view.mapping));
    view = MappedFile{};
}

// A mapped file cannot be cut short while its mapping is open; only a page that failed counts.
bool TakeMappedFileFault(const MappedFile&) { return faulted.exchange(false); }

void ReleaseMappedPages(const MappedFile& view, const char* from, const char* to)
{
    MappedSlot* slot = MappedSlotStartingAt(view.bytes);
    if (slot == nullptr) return;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const uintptr_t page = system.dwPageSize;
    const auto base = reinterpret_cast<uintptr_t>(view.bytes);
    const uintptr_t first = (std::max(reinterpret_cast<uintptr_t>(from), base) + page - 1) / page * page;
    const uintptr_t last = std::min(reinterpret_cast<uintptr_t>(to), base + view.size) / page * page;
    if (first >= last) return;
    // Unlocking pages that were never locked takes them out of the working set; the view keeps them.
    const MappedSlotHeld held(*slot);
    if (!slot->replaced.load()) VirtualUnlock(reinterpret_cast<void*>(first), last - first);
}
