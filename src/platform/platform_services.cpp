// What both platform implementations share: the table of services and its dispatch.
#include "platform/platform.h"
#include "platform/mapped_file_slots.h"

#include <cstdlib>
#include <string>
#include <vector>

// Provided by the system's own implementation.
int NativeMessageBox(const char* text, const char* caption, uint32_t style);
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
FileState NativeProbeFile(const char* path);
bool NativeFileSize32(FileHandle file, uint32_t* size);
bool NativeBytesLeftInRegularFile(FileHandle file, uint64_t* left);
void NativeCloseFile(FileHandle file);
bool NativeMapFileForReading(FileHandle file, uint32_t size, MappedFile* view);
void NativeUnmapFile(MappedFile& view);
bool NativeIsSameFile(const char* a, const char* b);
bool NativeIsSameOpenFile(FileHandle file, const char* path);
bool NativeAreSameOpenFiles(FileHandle a, FileHandle b);
std::string NativeOutputIdentity(const char* path);
bool NativeOutputNameFits(const char* path);
bool NativeMayFollowOutputLink(const char* path);
TextString NativeWriteTargetOf(const char* path);
void NativeReadSettings(SettingValue* values, int count);
bool NativeStoreSettings(const SettingValue* values, int count);
TextString NativeSettingsStoreName();
DeviceTextConverter* NativeOpenDeviceTextConverter(const char* fileEncoding, const char* codePage);
void NativeCloseDeviceTextConverter(DeviceTextConverter* converter);
void NativeConvertToDeviceText(const char* begin, const char* end, std::string& out, void* converter);
void NativeEncodeDeviceCharacter(char32_t character, std::string& out, void* converter);
ShellOutcome NativeOpenWithShell(const char* file, const char* folder);

namespace {

// A failed file operation as the system shows it without a front end: the box, its caption the
// file's path.
void BoxForSystemError(const char* text, const char* caption) { ShowMessageBox(text, caption, kBoxInformation); }

// For zero bytes malloc may return null, so a null from here proves a lack of memory only when the
// size asked for was not zero.
void* HeapAllocate(size_t bytes) { return std::malloc(bytes); }
// When realloc fails it returns null and leaves the old block allocated, so a caller must keep its
// old pointer until the result is known.
void* HeapResize(void* block, size_t bytes) { return std::realloc(block, bytes); }

// Constant-initialised, so that it is in place before any other initialisation runs.
constexpr PlatformServices kSystemServices = {
    NativeMessageBox,
    BoxForSystemError,
    NativeLocalDateTime,
    NativeAllocateBlock,
    NativeAllocateZeroedBlock,
    NativeResizeBlock,
    HeapAllocate,
    HeapResize,
    NativeOpenFileForReading,
    NativeReadFromFile,
    NativeCreateNewFileForWriting,
    NativeWriteToFile,
    NativeFlushFileToDisk,
    NativeReplaceFileWith,
    NativeDeleteFileAt,
    NativeProbeFile,
    NativeFileSize32,
    NativeBytesLeftInRegularFile,
    NativeCloseFile,
    NativeMapFileForReading,
    NativeUnmapFile,
    NativeIsSameFile,
    NativeIsSameOpenFile,
    NativeAreSameOpenFiles,
    NativeOutputIdentity,
    NativeOutputNameFits,
    NativeMayFollowOutputLink,
    NativeWriteTargetOf,
    NativeReadSettings,
    NativeStoreSettings,
    NativeSettingsStoreName,
    NativeOpenDeviceTextConverter,
    NativeCloseDeviceTextConverter,
    NativeConvertToDeviceText,
    NativeEncodeDeviceCharacter,
    NativeOpenWithShell,
};
// The table the dispatch functions below call through. No lock guards it, so a new table has to be
// installed while no other thread is using a service.
PlatformServices installed = kSystemServices;

}  // namespace

const PlatformServices& SystemServices() { return kSystemServices; }

// A reference to the live table: what it shows changes with the next InstallServices. Copy it to
// keep the present state.
const PlatformServices& InstalledServices() { return installed; }

// Entries are called without a null check, so a table must be filled completely; a copy of
// SystemServices() with some entries changed does that. Installing the returned table again undoes
// the change.
PlatformServices InstallServices(const PlatformServices& services)
{
    const PlatformServices replaced = installed;
    installed = services;
    // The heap pair is also handed on separately, so that heap blocks follow the same table. A
    // block made before the switch may be resized after it, so the old and new functions must be
    // able to work on each other's blocks.
    UseHeapBlockFunctions({services.allocateHeapBlock, services.resizeHeapBlock});
    return replaced;
}

int ShowMessageBox(const char* text, const char* caption, uint32_t style)
{
    return installed.messageBox(text, caption, style);
}

// With the system's entry this comes back through ShowMessageBox, so a table that replaces just
// messageBox receives the system error boxes too.
void ShowSystemErrorBox(const char* text, const char* caption) { installed.systemErrorBox(text, caption); }

void ReadLocalDateTime(LocalDateTime* now) { installed.localDateTime(now); }

void* AllocateBlock(size_t bytes) { return installed.allocateBlock(bytes); }

// On POSIX the system's entry gets a large block through AllocateBlock and clears it, so a
// replaced allocateBlock serves those requests as well.
void* AllocateZeroedBlock(size_t bytes) { return installed.allocateZeroedBlock(bytes); }

void* ResizeBlock(void* block, size_t bytes) { return installed.resizeBlock(block, bytes); }

FileHandle OpenFileForReading(const char* path) { return installed.openFileForReading(path); }

bool ReadFromFile(FileHandle file, void* buffer, uint32_t size, uint32_t* delivered)
{
    return installed.readFromFile(file, buffer, size, delivered);
}

FileHandle CreateNewFileForWriting(const char* path) { return installed.createNewFileForWriting(path); }

// On POSIX a failed write still sets written to the bytes that went out before the failure, so
// false does not mean that the file is unchanged.
bool WriteToFile(FileHandle file, const void* data, uint32_t length, uint32_t* written)
{
    return installed.writeToFile(file, data, length, written);
}

bool FlushFileToDisk(FileHandle file) { return installed.flushFileToDisk(file); }

// On POSIX this is a rename, which fails across file systems; the new file therefore has to be
// made beside the one it replaces.
bool ReplaceFileWith(const char* from, const char* to) { return installed.replaceFileWith(from, to); }

void DeleteFileAt(const char* path) { installed.deleteFileAt(path); }

FileState ProbeFile(const char* path) { return installed.probeFile(path); }

// On POSIX a size beyond 32 bits is reported as UINT32_MAX with true, so that value means "this
// many or more".
bool FileSize32(FileHandle file, uint32_t* size) { return installed.fileSize32(file, size); }

bool BytesLeftInRegularFile(FileHandle file, uint64_t* left) { return installed.bytesLeftInRegularFile(file, left); }

void CloseFile(FileHandle file) { installed.closeFile(file); }

bool MapFileForReading(FileHandle file, uint32_t size, MappedFile* view)
{
    return installed.mapFileForReading(file, size, view);
}

void UnmapFile(MappedFile& view) { installed.unmapFile(view); }

bool IsSameFile(const char* a, const char* b) { return installed.isSameFile(a, b); }

bool IsSameOpenFile(FileHandle file, const char* path) { return installed.isSameOpenFile(file, path); }

bool AreSameOpenFiles(FileHandle a, FileHandle b) { return installed.areSameOpenFiles(a, b); }

std::string OutputIdentity(const char* path) { return installed.outputIdentity(path); }

bool OutputNameFits(const char* path) { return installed.outputNameFits(path); }

bool MayFollowOutputLink(const char* path) { return installed.mayFollowOutputLink(path); }

TextString WriteTargetOf(const char* path) { return installed.writeTargetOf(path); }

void ReadSettings(SettingValue* values, int count) { installed.readSettings(values, count); }

bool StoreSettings(const SettingValue* values, int count) { return installed.storeSettings(values, count); }

void ReadSetting(const char* name, TextString& out)
{
    // A value that is not stored comes back as empty text, the same as one stored empty.
    SettingValue value{name, TextString()};
    installed.readSettings(&value, 1);
    out = value.value;
}

// Values that belong together should go through one StoreSettings call: stored one by one, another
// reader can see some new and some old.
bool StoreSetting(const char* name, const char* text)
{
    const SettingValue value{name, TextString(text)};
    return installed.storeSettings(&value, 1);
}

// For callers that carry on whether or not the value could be stored: the result is dropped and
// the error code put back, so an earlier error can still be reported.
void WriteSetting(const char* name, const char* text)
{
    const uint32_t saved = LastSystemError();
    StoreSetting(name, text);
    SetLastSystemError(saved);
}

TextString SettingsStoreName() { return installed.settingsStoreName(); }

DeviceTextConverter* OpenDeviceTextConverter(const char* fileEncoding, const char* codePage)
{
    return installed.openDeviceTextConverter(fileEncoding, codePage);
}

void CloseDeviceTextConverter(DeviceTextConverter* converter) { installed.closeDeviceTextConverter(converter); }

void ConvertToDeviceText(const char* begin, const char* end, std::string& out, void* converter)
{
    installed.convertToDeviceText(begin, end, out, converter);
}

void EncodeDeviceCharacter(char32_t character, std::string& out, void* converter)
{
    installed.encodeDeviceCharacter(character, out, converter);
}

ShellOutcome OpenWithShell(const char* file, const char* folder) { return installed.openWithShell(file, folder); }

bool SharedFolderAllowsLink(bool folderSticky, bool folderWorldWritable, uint32_t folderOwner, uint32_t linkOwner,
                            uint32_t user)
{
    // Outside a sticky, world-writable folder the owners do not matter.
    if (!(folderSticky && folderWorldWritable)) return true;
    // In a folder like /tmp owned by user 0, user 1000 may follow links owned by 1000 or by 0, but
    // not one owned by 1001.
    return linkOwner == user || linkOwner == folderOwner;
}

// Appends the encoded form of point, remembering short results in known. The entries depend on
// encode and how, so one table must serve one encoding only. A lookup can write to the table, so
// threads must not share it unguarded.
void EncodeThroughCache(std::vector<uint32_t>& known, char32_t point, std::string& out,
                        void (*encode)(char32_t point, std::string& out, void* how), void* how)
{
    // A table with fewer than 0x10000 entries, an empty one for example, turns caching off; it is
    // never grown here.
    if (point >= 0x10000 || known.size() < 0x10000) {
        encode(point, out, how);
        return;
    }
    uint32_t& entry = known[point];
    // Zero means not asked yet. A character that encodes to no bytes also packs to zero, so it is
    // simply asked again.
    if (entry == 0) {
        std::string bytes;
        encode(point, bytes, how);
        if (bytes.size() > 3) {
            out += bytes;  // longer than an entry holds: asked each time
            return;
        }
        // The top byte holds the length and the lower three the bytes, first one lowest: C3 A9
        // becomes 0x0200A9C3.
        entry = static_cast<uint32_t>(bytes.size()) << 24;
        // The cast to unsigned char matters: a negative char would be sign-extended and overwrite
        // the length.
        for (size_t k = 0; k < bytes.size(); ++k)
            entry |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])) << (8 * k);
    }
    const uint32_t length = entry >> 24;
    for (uint32_t k = 0; k < length; ++k) out += static_cast<char>(entry >> (8 * k));
}

namespace {
constexpr int kMappedSlots = 8;
MappedSlot mappedSlots[kMappedSlots];
}  // namespace

// Finding a slot does not reserve it: it stays free until PublishMappedSlot stores its start, so
// two callers must not do this at once. Null means that all the slots are taken.
MappedSlot* FreeMappedSlot()
{
    for (MappedSlot& slot : mappedSlots) {
        if (slot.start.load() == nullptr) return &slot;
    }
    return nullptr;
}

void PublishMappedSlot(MappedSlot& slot, char* start, size_t length, size_t text)
{
    slot.length.store(length);
    slot.text.store(text);
    slot.replaced.store(false);
    // Stored last, because a non-null start is what makes the lookups below consider the slot; by
    // then its other fields are set.
    slot.start.store(start);
}

MappedSlot* MappedSlotHolding(const char* at)
{
    for (MappedSlot& slot : mappedSlots) {
        // Loaded once, so that the null test and both comparisons use the same value. The end is
        // exclusive: start 0x1000 with length 0x200 holds 0x11FF but not 0x1200.
        const char* start = slot.start.load();
        if (start != nullptr && at >= start && at < start + slot.length.load()) return &slot;
    }
    return nullptr;
}

MappedSlot* MappedSlotStartingAt(const char* start)
{
    for (MappedSlot& slot : mappedSlots) {
        // Without the null test, a null argument would match a free slot.
        if (start != nullptr && slot.start.load() == start) return &slot;
    }
    return nullptr;
}
