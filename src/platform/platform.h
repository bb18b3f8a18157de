// Everything that talks to the operating system.
//
// One implementation per system is linked in, a file per service (messages, files, memory, clock,
// settings, device text, desktop): the platform_win32_*.cpp files call the Windows functions by
// their own names, the platform_posix_*.cpp files stand in for them on POSIX systems (Linux).
// platform_services.cpp holds what both share, including the table of services (at the end)
// through which the front ends render the messages and tests answer message boxes, fix the clock
// and make memory, file or settings operations fail. This layer formats no message of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <new>
#include <string>
#include <vector>

#include "support/heap_blocks.h"
#include "support/text_string.h"

// ---- Message boxes -----------------------------------------------------------
// Style bits and answers carry the Windows values, so the Windows build passes them through.
enum : uint32_t {
    kBoxOk = 0x0,
    kBoxYesNo = 0x4,
    kBoxError = 0x10,
    kBoxQuestion = 0x20,
    kBoxWarning = 0x30,
    kBoxInformation = 0x40,
    kBoxIcons = 0xF0,  // the bits of the icon
};
enum : int { kAnswerOk = 1, kAnswerYes = 6, kAnswerNo = 7 };

// A modal, owner-less box; returns the answer (kAnswerYes, kAnswerNo or kAnswerOk). The terminal
// stands in for it on POSIX: a plain box on standard output, an information box on standard
// error, a question on the terminal, which answers No where there is no terminal to ask.
int ShowMessageBox(const char* text, const char* caption, uint32_t style);
// A failed file operation: the system's own text, the file's path as caption.
void ShowSystemErrorBox(const char* text, const char* caption);
// The terminal's standard output carries data (a database written to "-"): from here on the
// boxes that would go there go to standard error instead. Windows shows boxes and has nothing to move.
void SetStandardOutputForData(bool forData);

// ---- System errors -----------------------------------------------------------
uint32_t LastSystemError();
void SetLastSystemError(uint32_t code);
// The system's description of an error code (an empty text when it has none).
TextString SystemErrorText(uint32_t code);
// The system's codes for a file too large to handle and for memory that cannot be had.
uint32_t FileTooLargeError();
uint32_t OutOfMemoryError();
// A code of our own, for a path that names something other than a regular file (a device, a
// FIFO, a reserved device name on Windows): its text is "not a regular file".
uint32_t NotRegularFileError();
// Codes of our own for outputs that are refused before anything is written: one that is the
// input file itself ("is the input file"), and a link in a shared folder that another user may
// have planted ("not replaced: a link in a shared folder").
uint32_t SameAsInputError();
uint32_t SharedFolderLinkError();
// Whether the code says that no file is there (not that it could not be looked at).
bool IsNoSuchFileError(uint32_t code);
// Whether the code says that a file (or a link) already has the name a new file was to take.
bool IsAlreadyExistsError(uint32_t code);

// ---- Files ---------------------------------------------------------------------
// Each call leaves the system's error code for LastSystemError on failure.
using FileHandle = intptr_t;
constexpr FileHandle kNoFile = -1;

// An existing regular file, for reading; others may read it meanwhile but not write it. A FIFO or
// a device is refused with NotRegularFileError, without waiting for a writer.
FileHandle OpenFileForReading(const char* path);
// What stands at a path (through a link, to what it leads to), looked at without opening it, so
// that a FIFO or a device cannot block. A failure other than "no such file" (a file that may not
// be looked at, say) counts as a file with data: only a file known to be absent or empty may be
// replaced without asking.
// kNotRegular leaves the code that says what it is for LastSystemError: the system's own for a
// folder on POSIX, NotRegularFileError otherwise.
enum class FileState { kAbsent, kEmpty, kHoldsData, kNotRegular };
FileState ProbeFile(const char* path);
// The file's size; UINT32_MAX for one of 4 GiB or more, whose low 32 bits could read as a small
// file, or as an empty one.
bool FileSize32(FileHandle file, uint32_t* size);
// For an open regular file (a disk file on Windows), how many bytes are left to read from where it
// stands; false for anything else (a pipe, a terminal).
bool BytesLeftInRegularFile(FileHandle file, uint64_t* left);
// Reads up to size bytes, from a pipe or a terminal too; *delivered tells how many came before the
// end of the file: fewer than size only when the end has come (a terminal's Ctrl-D).
bool ReadFromFile(FileHandle file, void* buffer, uint32_t size, uint32_t* delivered);
// A new file that must not exist yet, for writing, shared with no one; a link planted at the path
// is not followed.
FileHandle CreateNewFileForWriting(const char* path);
// A temporary file's path that a signal ending the program removes first (SIGINT, SIGTERM,
// SIGHUP and SIGQUIT on POSIX), so that an interrupted write leaves nothing behind; several may
// be held at once (the parts of a split). KeepOnInterrupt lets one go again.
void RemoveOnInterrupt(const char* path);
void KeepOnInterrupt(const char* path);
// Those signals held back from HoldInterrupts to LetInterrupts, which delivers any that came
// meanwhile, so that none ends the program between making a temporary file and naming it to
// RemoveOnInterrupt. The pairs nest; Windows has nothing to hold.
void HoldInterrupts();
void LetInterrupts();
// For a thread of the program's own: those signals never come to it, so that they go to the thread
// that holds them back while it names its files (a signal for the process goes to any thread that
// takes it).
void KeepInterruptsFromThisThread();
struct InterruptsHeld {
    InterruptsHeld() { HoldInterrupts(); }
    ~InterruptsHeld() { LetInterrupts(); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};
// From here on a write past the file-size limit fails (EFBIG) instead of ending the program
// (SIGXFSZ on POSIX), so that it is told and its temporary file removed.
void IgnoreFileSizeSignal();
bool WriteToFile(FileHandle file, const void* data, uint32_t length, uint32_t* written);
bool FlushFileToDisk(FileHandle file);
void CloseFile(FileHandle file);
// A whole regular file mapped for reading, and at least kMappedZeros zero bytes after its text:
// what a text read into memory ends with too, and what lets a reader look a little past its place.
constexpr size_t kMappedZeros = 64;
struct MappedFile {
    const char* bytes = nullptr;
    uint32_t size = 0;     // the file's, as it was mapped
    size_t length = 0;     // what the mapping spans, the zeros after the text included
    intptr_t mapping = 0;  // the system's handle of it: of the file on POSIX, of the mapping on Windows
};
// Maps the whole of an open regular file of size bytes (at least 1); false where the system does
// not map this one (too large for the address space, say, or no room for the zeros), for the
// caller to read it instead.
bool MapFileForReading(FileHandle file, uint32_t size, MappedFile* view);
void UnmapFile(MappedFile& view);
// Whether the mapped file is no longer what was mapped: a page of it could not be had since the
// last call, or (POSIX) the file is shorter now. From a page that failed on, the mapping reads as
// blanks, so that the reader goes on to an end of its own rather than the program ending; the
// caller asks here before it uses what it read, and tells MappedFileFaultError. Asking clears it.
bool TakeMappedFileFault(const MappedFile& view);
uint32_t MappedFileFaultError();
// The pages of the mapped text that lie wholly between from and to go back to the system, so that
// a text already walked holds no memory; touched again, they are read from the file anew. Any
// thread may ask, for any part of the text. Nothing once a page of it failed (those are blanks of
// the program's own) or for a text not mapped.
void ReleaseMappedPages(const MappedFile& view, const char* from, const char* to);
// The program's standard input and output, as files to read and write (never closed); kNoFile
// where the program has none (a Windows program started from the desktop).
FileHandle StandardInputFile();
FileHandle StandardOutputFile();
// Whether the open file is a terminal (a console on Windows).
bool IsTerminalFile(FileHandle file);
// Whether an open file and a path are one existing file, as IsSameFile compares them.
bool IsSameOpenFile(FileHandle file, const char* path);
// Whether path names an existing folder, or an existing regular file (through a link).
bool IsExistingFolder(const char* path);
bool IsExistingRegularFile(const char* path);
// The path as the current folder names it, links left as they are, so that it is found again from
// anywhere; the path itself when the current folder cannot be told.
std::string AbsolutePathOf(const char* path);
// The path with every link followed and every "." and ".." resolved; the path itself when it
// cannot be resolved (it is not there, say).
std::string ResolvedPathOf(const char* path);
// Whether two open files are one regular file (a disk file on Windows): the same device and file
// number (volume serial and file index), so that standard output that leads to an input is found.
bool AreSameOpenFiles(FileHandle a, FileHandle b);
// Whether two paths lead to one existing file, links followed: the same device and file number
// (on Windows the volume's serial number and the file index), so that hard links count too.
bool IsSameFile(const char* a, const char* b);
// What tells one output file from another, as a text to compare: the file it is when it exists
// (device and file number), else the real path of its folder and its name.
std::string OutputIdentity(const char* path);
// Where a file at path goes, whether it exists or not: the folder as the system resolves it (links
// followed) and the name, in one case on Windows, whose names ignore it.
std::string OutputPlaceOf(const char* path);
// The names in a folder, "." and ".." left out; false when it cannot be read.
bool ListFolder(const char* folder, std::vector<std::string>& names);
// Whether a file can be made at path at all, its temporary name beside it included: false with
// the system's code for a name too long (a last part of more than 255 characters, or a path
// beyond what the system takes), so that such an output is refused before any work is done.
bool OutputNameFits(const char* path);
// Whether writing at path may follow what stands there. In a sticky folder that anyone may write
// to (the system's temporary folder), a link owned by someone other than the user or the folder's
// owner is refused with SharedFolderLinkError: following it would let another user choose which
// of our files is replaced, which the system itself does not allow such links.
bool MayFollowOutputLink(const char* path);
// The rule itself, on what the system says of the folder and the link.
bool SharedFolderAllowsLink(bool folderSticky, bool folderWorldWritable, uint32_t folderOwner, uint32_t linkOwner,
                            uint32_t user);
// Where writing a file at path lands: the file that a symbolic link there leads to, else path.
TextString WriteTargetOf(const char* path);
// Puts the file at from in place of the one at to, in one step, replacing it; the new file keeps
// the old one's permissions.
bool ReplaceFileWith(const char* from, const char* to);
void DeleteFileAt(const char* path);
uint32_t CurrentProcessNumber();

// ---- Memory ----------------------------------------------------------------------
// The allocator decides large pages by a block's size; callers only ask for memory. Where the
// system gives large pages and a block spans two or more, the block starts on a large page
// boundary and asks for them, which spares a page fault for every 4 KiB touched; smaller blocks,
// and every block on Windows, are malloc's. Null when memory runs out (the test seam of
// support/heap_blocks.h fails these too); released with free.
void* AllocateBlock(size_t bytes);
// The same, every byte zero.
void* AllocateZeroedBlock(size_t bytes);
// A block that grows, as realloc: the old one is kept on failure. Large pages are asked for once
// it spans two or more, over all of its mapping, so that realloc can still move it without copying.
void* ResizeBlock(void* block, size_t bytes);

// AllocateBlock for standard containers that fill what they hold (hash tables, lists of pieces).
template <typename T>
struct BlockAllocator {
    using value_type = T;
    BlockAllocator() = default;
    template <typename U>
    BlockAllocator(const BlockAllocator<U>&)
    {
    }
    T* allocate(size_t count)
    {
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        void* block = AllocateBlock(count * sizeof(T));
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { std::free(block); }
    template <typename U>
    bool operator==(const BlockAllocator<U>&) const
    {
        return true;
    }
    template <typename U>
    bool operator!=(const BlockAllocator<U>&) const
    {
        return false;
    }
};
template <typename T>
using BlockVector = std::vector<T, BlockAllocator<T>>;

// ---- Local clock -----------------------------------------------------------------
struct LocalDateTime {
    uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};
void ReadLocalDateTime(LocalDateTime* now);
// 100-nanosecond intervals since 1601-01-01 00:00, the date read as if it were UTC.
int64_t LocalDateTimeToFileTime(const LocalDateTime& when);

// ---- Per-user settings store --------------------------------------------------------
// A value by its name, as read or to be stored.
struct SettingValue {
    const char* name;
    TextString value;
};
// Reads the values named, all from one state of the store: a save made meanwhile by another
// process is seen whole or not at all. Failures are silent: a value that cannot be read is the
// empty text.
void ReadSettings(SettingValue* values, int count);
// Stores the values as one unit: another process reads all of them or none (the POSIX store
// keeps them in one file that is replaced whole; the registry writes them under a named mutex,
// waited for a few seconds at most). False, with the system's error code (SettingsBusyError when
// the wait ran out), when they were not stored. "Input" is kept apart on POSIX, since every
// conversion stores it.
bool StoreSettings(const SettingValue* values, int count);
// One value of each.
void ReadSetting(const char* name, TextString& out);
bool StoreSetting(const char* name, const char* text);
// The same store, silent: a write that fails does nothing.
void WriteSetting(const char* name, const char* text);
// Where the store is, to name it in a message: its folder, or the registry key.
TextString SettingsStoreName();
// A code of our own: the store is held by another process past the wait ("busy: ...").
uint32_t SettingsBusyError();

// ---- Device text ---------------------------------------------------------------------
// Text as the device shows it: from a file's encoding to an 8-bit code page, through the system's
// own converter (iconv; MultiByteToWideChar and WideCharToMultiByte on Windows). Null where it
// cannot be had: an encoding or a code page the system does not know, or an encoding that does
// not read ASCII as ASCII (UTF-16 named in an 8-bit file, say).
struct DeviceTextConverter;
DeviceTextConverter* OpenDeviceTextConverter(const char* fileEncoding, const char* codePage);
void CloseDeviceTextConverter(DeviceTextConverter* converter);
// A text in the file's encoding appended to out in the code page (the form of the template
// filling's TextConversion): each '|' a blank first; a character the code page lacks, one whose
// bytes there would hold a '|', and a byte the encoding does not read, each a '?'. References are
// left as written. The context is the converter.
void ConvertToDeviceText(const char* begin, const char* end, std::string& out, void* converter);
// One character into the code page, by the same rules.
void EncodeDeviceCharacter(char32_t character, std::string& out, void* converter);
// What both systems' converters share: a character's bytes in the code page, asked of encode the
// first time only. known holds an entry per character of the Basic Multilingual Plane (0x10000 of
// them, 0 for not asked yet): the length in its top byte, up to three bytes below it.
void EncodeThroughCache(std::vector<uint32_t>& known, char32_t point, std::string& out,
                        void (*encode)(char32_t point, std::string& out, void* how), void* how);

// ---- Desktop -------------------------------------------------------------------------
// How handing a file to the desktop went: opened, or the reason it was not. kSystemError carries
// a system error code (the opener could not be started, or the shell refused the file); the
// others only come from the terminal, which waits for its opener.
struct ShellOutcome {
    enum Kind { kOpened, kSystemError, kOpenerNotStarted, kOpenerExited, kOpenerSignalled } kind;
    uint32_t code;  // the system's error code, the opener's exit status or the signal that ended it
};
// Hands the file to the desktop's "open" action with folder as working directory.
ShellOutcome OpenWithShell(const char* file, const char* folder);
// The program that OpenWithShell starts on the terminal ("xdg-open", "open"); empty on Windows.
const char* ShellOpenerName();

// ---- Services ------------------------------------------------------------------------
// Everything the program asks of the system, as one table. The functions above of the same names
// call through the table in use, which is the system's own unless another is installed: a front
// end installs its forms of the messages at start-up, and a test installs one that records the
// boxes, fixes the clock, or fails a write as a full disk would, and installs the one it replaced
// again after.
struct PlatformServices {
    // Messages.
    int (*messageBox)(const char* text, const char* caption, uint32_t style);
    void (*systemErrorBox)(const char* text, const char* caption);
    // Clock.
    void (*localDateTime)(LocalDateTime* now);
    // Memory: large blocks, and the heap blocks of the layer below (support/heap_blocks.h).
    void* (*allocateBlock)(size_t bytes);
    void* (*allocateZeroedBlock)(size_t bytes);
    void* (*resizeBlock)(void* block, size_t bytes);
    void* (*allocateHeapBlock)(size_t bytes);
    void* (*resizeHeapBlock)(void* block, size_t bytes);
    // Files: the operations that read and write them.
    FileHandle (*openFileForReading)(const char* path);
    bool (*readFromFile)(FileHandle file, void* buffer, uint32_t size, uint32_t* delivered);
    FileHandle (*createNewFileForWriting)(const char* path);
    bool (*writeToFile)(FileHandle file, const void* data, uint32_t length, uint32_t* written);
    bool (*flushFileToDisk)(FileHandle file);
    bool (*replaceFileWith)(const char* from, const char* to);
    void (*deleteFileAt)(const char* path);
    // Files: what stands at a path, and which file each is, as a run checks its outputs.
    FileState (*probeFile)(const char* path);
    bool (*fileSize32)(FileHandle file, uint32_t* size);
    bool (*bytesLeftInRegularFile)(FileHandle file, uint64_t* left);
    void (*closeFile)(FileHandle file);
    bool (*mapFileForReading)(FileHandle file, uint32_t size, MappedFile* view);
    void (*unmapFile)(MappedFile& view);
    bool (*isSameFile)(const char* a, const char* b);
    bool (*isSameOpenFile)(FileHandle file, const char* path);
    bool (*areSameOpenFiles)(FileHandle a, FileHandle b);
    std::string (*outputIdentity)(const char* path);
    bool (*outputNameFits)(const char* path);
    bool (*mayFollowOutputLink)(const char* path);
    TextString (*writeTargetOf)(const char* path);
    // Settings store.
    void (*readSettings)(SettingValue* values, int count);
    bool (*storeSettings)(const SettingValue* values, int count);
    TextString (*settingsStoreName)();
    // Device text.
    DeviceTextConverter* (*openDeviceTextConverter)(const char* fileEncoding, const char* codePage);
    void (*closeDeviceTextConverter)(DeviceTextConverter* converter);
    void (*convertToDeviceText)(const char* begin, const char* end, std::string& out, void* converter);
    void (*encodeDeviceCharacter)(char32_t character, std::string& out, void* converter);
    // Desktop.
    ShellOutcome (*openWithShell)(const char* file, const char* folder);
};
// The system's own services.
const PlatformServices& SystemServices();
// The services in use.
const PlatformServices& InstalledServices();
// Puts a copy of services in use and returns the table it replaced.
PlatformServices InstallServices(const PlatformServices& services);
// The system's code for a disk that is full, for tests that make a write fail so.
uint32_t DiskFullError();
