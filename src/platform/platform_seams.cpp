// What both platform implementations share: the test seams and their dispatch.
#include "platform/platform.h"

#include <cstdlib>
#include <string>
#include <vector>

// Routes message boxes and the local clock to a replacement function when its global pointer is
// set, and to the native implementation otherwise. One pointer covers both kinds of box, so a
// system error then arrives there with the information style and its return value is dropped. Two
// helpers stand apart from this routing: an ownership test for links in shared folders, and a
// cache that packs a character's encoded bytes into one 32-bit entry.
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

// Ownership counts only in a folder that is both sticky and world-writable.
bool SharedFolderAllowsLink(bool folderSticky, bool folderWorldWritable, uint32_t folderOwner, uint32_t linkOwner,
                            uint32_t user)
{
    if (!(folderSticky && folderWorldWritable)) return true;
    return linkOwner == user || linkOwner == folderOwner;
}

void EncodeThroughCache(std::vector<uint32_t>& known, char32_t point, std::string& out,
                        void (*encode)(char32_t point, std::string& out, void* how), void* how)
{
    if (point >= 0x10000 || known.size() < 0x10000) {
        encode(point, out, how);
        return;
    }
    // Zero means not asked yet, so a character that encodes to no bytes is asked again each time.
    uint32_t& entry = known[point];
    if (entry == 0) {
        std::string bytes;
        encode(point, bytes, how);
        if (bytes.size() > 3) {
            out += bytes;  // longer than an entry holds: asked each time
            return;
        }
        entry = static_cast<uint32_t>(bytes.size()) << 24;
        for (size_t k = 0; k < bytes.size(); ++k) entry |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])) << (8 * k);
    }
    const uint32_t length = entry >> 24;
    for (uint32_t k = 0; k < length; ++k) out += static_cast<char>(entry >> (8 * k));
}
