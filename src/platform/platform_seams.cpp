// What both platform implementations share: the test seams and their dispatch.
#include "platform/platform.h"

#include <cstdlib>

MessageBoxFunction MessageBoxOverride = nullptr;
LocalClockFunction LocalClockOverride = nullptr;
AllocationFunction ZeroedAllocationOverride = nullptr;
HeapFailureFunction HeapFailureOverride = nullptr;
bool AnswerYesWithoutAsking = false;

// Provided by the system's own implementation.
int NativeMessageBox(const char* text, const char* caption, uint32_t style);
void NativeSystemErrorBox(const char* text, const char* caption);
void NativeLocalDateTime(LocalDateTime* now);

int ShowMessageBox(const char* text, const char* caption, uint32_t style)
{
    if (MessageBoxOverride != nullptr) return MessageBoxOverride(text, caption, style);
    return NativeMessageBox(text, caption, style);
}

void ShowSystemErrorBox(const char* text, const char* caption)
{
    if (MessageBoxOverride != nullptr) {
        MessageBoxOverride(text, caption, kBoxInformation);
        return;
    }
    NativeSystemErrorBox(text, caption);
}

void ReadLocalDateTime(LocalDateTime* now)
{
    if (LocalClockOverride != nullptr) {
        LocalClockOverride(now);
        return;
    }
    NativeLocalDateTime(now);
}

void* AllocateHeapBlock(size_t bytes)
{
    if (HeapFailureOverride != nullptr && HeapFailureOverride(bytes)) return nullptr;
    return std::malloc(bytes);
}

void* ResizeHeapBlock(void* block, size_t bytes)
{
    if (HeapFailureOverride != nullptr && HeapFailureOverride(bytes)) return nullptr;
    return std::realloc(block, bytes);
}
