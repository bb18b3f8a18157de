// What both platform implementations share: the test seams and their dispatch.
#include "platform/platform.h"

#include <cstdlib>

MessageBoxFunction MessageBoxOverride = nullptr;
LocalClockFunction LocalClockOverride = nullptr;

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

bool SharedFolderAllowsLink(bool folderSticky, bool folderWorldWritable, uint32_t folderOwner, uint32_t linkOwner,
                            uint32_t user)
{
    if (!(folderSticky && folderWorldWritable)) return true;
    return linkOwner == user || linkOwner == folderOwner;
}
