// What both platform implementations share: the table of services and its dispatch.
#include "platform/platform.h"

#include <cstdlib>
#include <string>
#include <vector>

// Provided by the system's own implementation.
int NativeMessageBox(const char* text, const char* caption, uint32_t style);
void NativeSystemErrorBox(const char* text, const char* caption);
void NativeLocalDateTime(LocalDateTime* now);
void* NativeAllocateBlock(size_t bytes);
void* NativeAllocateZeroedBlock(size_t bytes);
void* NativeResizeBlock(void* block, size_t bytes);
FileHandle NativeOpenFileForReading(const char* path);
bool NativeReadFromFile(FileHandle file, void* buffer, uint32_t size, uint32_t* delivered);
FileHandle NativeCreateNewFileForWriting(const char* path);
bool NativeWriteToFile(FileHandle file, const void* data, uint32_t length, uint32_t* written);
bool NativeFlushFileToDisk(FileHandle file);
bool NativeReplaceFileWith(const char* from, const char* to);
void NativeDeleteFileAt(const char* path);

namespace {

// Constant-initialised, so that it is in place before any other initialisation runs.
constexpr PlatformServices kSystemServices = {
    NativeMessageBox,        NativeSystemErrorBox,          NativeLocalDateTime,   NativeAllocateBlock,
    NativeAllocateZeroedBlock, NativeResizeBlock,           NativeOpenFileForReading, NativeReadFromFile,
    NativeCreateNewFileForWriting, NativeWriteToFile,       NativeFlushFileToDisk, NativeReplaceFileWith,
    NativeDeleteFileAt,
};
PlatformServices installed = kSystemServices;

}  // namespace

const PlatformServices& SystemServices() { return kSystemServices; }

const PlatformServices& InstalledServices() { return installed; }

PlatformServices InstallServices(const PlatformServices& services)
{
    const PlatformServices replaced = installed;
    installed = services;
    return replaced;
}

int ShowMessageBox(const char* text, const char* caption, uint32_t style) { return installed.messageBox(text, caption, style); }

void ShowSystemErrorBox(const char* text, const char* caption) { installed.systemErrorBox(text, caption); }

void ReadLocalDateTime(LocalDateTime* now) { installed.localDateTime(now); }

void* AllocateBlock(size_t bytes) { return installed.allocateBlock(bytes); }

void* AllocateZeroedBlock(size_t bytes) { return installed.allocateZeroedBlock(bytes); }

void* ResizeBlock(void* block, size_t bytes) { return installed.resizeBlock(block, bytes); }

FileHandle OpenFileForReading(const char* path) { return installed.openFileForReading(path); }

bool ReadFromFile(FileHandle file, void* buffer, uint32_t size, uint32_t* delivered)
{
    return installed.readFromFile(file, buffer, size, delivered);
}

FileHandle CreateNewFileForWriting(const char* path) { return installed.createNewFileForWriting(path); }

bool WriteToFile(FileHandle file, const void* data, uint32_t length, uint32_t* written)
{
    return installed.writeToFile(file, data, length, written);
}

bool FlushFileToDisk(FileHandle file) { return installed.flushFileToDisk(file); }

bool ReplaceFileWith(const char* from, const char* to) { return installed.replaceFileWith(from, to); }

void DeleteFileAt(const char* path) { installed.deleteFileAt(path); }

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
