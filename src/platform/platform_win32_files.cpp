// Windows: the system's error codes and the file calls.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/platform.h"

// ---- System errors ---------------------------------------------------------------

// Bit 29 marks a code as an application's own, never the system's.
constexpr uint32_t kNotRegularFile = 0x20000001u;
constexpr uint32_t kSameAsInput = 0x20000002u;
constexpr uint32_t kSharedFolderLink = 0x20000003u;
constexpr uint32_t kSettingsBusy = 0x20000004u;
constexpr uint32_t kMappedFileFault = 0x20000005u;

uint32_t LastSystemError() { return GetLastError(); }

void SetLastSystemError(uint32_t code) { SetLastError(code); }

TextString SystemErrorText(uint32_t code)
{
    if (code == kNotRegularFile) return TextString("not a regular file");
    if (code == kSameAsInput) return TextString("is the input file");
    if (code == kSharedFolderLink) return TextString("not replaced: a link in a shared folder");
    if (code == kSettingsBusy) return TextString("busy: another Zendro Create has held it for seconds");
    if (code == kMappedFileFault)
        return TextString("part of it could not be read: it was cut short, or its disk failed");
    char* message = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code,
                                  MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&message), 0,
                                  nullptr);
    TextString text;
    if (length != 0 && message != nullptr) {
        // Without the line end the system puts after its words.
        while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == '\r' || message[length - 1] == ' '))
            message[--length] = '\0';
        text.Assign(message);
    }
    if (message != nullptr) LocalFree(message);
    // A code the system has no words for still says which it is, rather than an empty box.
    if (text.Length() == 0) text.Assign(("error code " + std::to_string(code)).c_str());
    return text;
}

uint32_t FileTooLargeError() { return ERROR_FILE_TOO_LARGE; }

uint32_t OutOfMemoryError() { return ERROR_NOT_ENOUGH_MEMORY; }

uint32_t DiskFullError() { return ERROR_DISK_FULL; }

uint32_t NotRegularFileError() { return kNotRegularFile; }

uint32_t SameAsInputError() { return kSameAsInput; }

uint32_t SharedFolderLinkError() { return kSharedFolderLink; }

uint32_t SettingsBusyError() { return kSettingsBusy; }

uint32_t MappedFileFaultError() { return kMappedFileFault; }

bool IsNoSuchFileError(uint32_t code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

bool IsAlreadyExistsError(uint32_t code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

// ---- Files --------------------------------------------------------------------------

static HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// The file calls take paths in the program's code page (UTF-8 where the manifest has it) and call
// the system's wide functions, so that no path is bound to 260 characters: a long one is made
// absolute and given the "\\?\" prefix, which lifts that limit without any setting of the system.
static std::wstring WidePath(const char* path)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path, -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
    // Room for the temporary name beside it, which must fit as well.
    if (wide.size() < MAX_PATH - 16 || wide.compare(0, 4, L"\\\\?\\") == 0) return wide;
    const DWORD fullLength = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (fullLength == 0) return wide;
    std::wstring full(static_cast<size_t>(fullLength), L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), fullLength, &full[0], nullptr);
    if (got == 0 || got >= fullLength) return wide;
    full.resize(got);
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
    return L"\\\\?\\" + full;
}

FileHandle NativeOpenFileForReading(const char* path)
{
    HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // A device (CON, COM1, a pipe) opens as well, and reading it may wait forever.
    if (file != INVALID_HANDLE_VALUE && GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        SetLastError(kNotRegularFile);
        return kNoFile;
    }
    return reinterpret_cast<FileHandle>(file);
}

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 name devices in every folder, in any case,
// whatever extension follows and with blanks before it.
static bool NamesReservedDevice(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    }
    char title[8];
    int length = 0;
    while (name[length] != '\0' && name[length] != '.' && length < 6) {
        const char c = name[length];
        title[length] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        ++length;
    }
    if (name[length] != '\0' && name[length] != '.') return false;
    while (length > 0 && title[length - 1] == ' ') --length;
    title[length] = '\0';
    for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
        if (std::strcmp(title, device) == 0) return true;
    }
    return length == 4 && (std::memcmp(title, "COM", 3) == 0 || std::memcmp(title, "LPT", 3) == 0) && title[3] >= '1' &&
           title[3] <= '9';
}

FileState NativeProbeFile(const char* path)
{
    SetLastError(kNotRegularFile);  // for the answer kNotRegular
    if (NamesReservedDevice(path)) return FileState::kNotRegular;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) {
        return IsNoSuchFileError(GetLastError()) ? FileState::kAbsent : FileState::kHoldsData;
    }
    SetLastError(kNotRegularFile);
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return FileState::kNotRegular;
    return data.nFileSizeHigh == 0 && data.nFileSizeLow == 0 ? FileState::kEmpty : FileState::kHoldsData;
}

bool NativeFileSize32(FileHandle file, uint32_t* size)
{
    DWORD high = 0;
    DWORD low = GetFileSize(AsHandle(file), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
    *size = high != 0 ? UINT32_MAX : low;
    return true;
}

bool NativeBytesLeftInRegularFile(FileHandle file, uint64_t* left)
{
    DWORD saved = GetLastError();
    LARGE_INTEGER size, at, none;
    none.QuadPart = 0;
    bool regular = GetFileType(AsHandle(file)) == FILE_TYPE_DISK && GetFileSizeEx(AsHandle(file), &size) != 0;
    if (regular && SetFilePointerEx(AsHandle(file), none, &at, FILE_CURRENT) == 0) at.QuadPart = 0;
    SetLastError(saved);
    if (!regular) return false;
    *left = at.QuadPart < size.QuadPart ? static_cast<uint64_t>(size.QuadPart - at.QuadPart) : 0;
    return true;
}

bool NativeReadFromFile(FileHandle file, void* buffer, uint32_t size, uint32_t* delivered)
{
    // A pipe or a console may deliver less than asked; go on until the size or the end, as for a
    // file. A pipe whose writer has closed its end has ended.
    uint32_t total = 0;
    while (total < size) {
        DWORD got = 0;
        if (!ReadFile(AsHandle(file), static_cast<char*>(buffer) + total, size - total, &got, nullptr)) {
            if (GetLastError() != ERROR_BROKEN_PIPE) return false;
            break;
        }
        if (got == 0) break;
        total += got;
    }
    *delivered = total;
    return true;
}

FileHandle NativeCreateNewFileForWriting(const char* path)
{
    HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    return reinterpret_cast<FileHandle>(file);
}

bool NativeWriteToFile(FileHandle file, const void* data, uint32_t length, uint32_t* written)
{
    // A write may take less than it was given with no error (a disk that fills on the way): the
    // rest is written again, for the system to say why it stops; one that takes nothing at all
    // stops on a full disk.
    uint32_t total = 0;
    while (total < length) {
        DWORD put = 0;
        if (!WriteFile(AsHandle(file), static_cast<const char*>(data) + total, length - total, &put, nullptr)) break;
        if (put == 0) {
            SetLastError(ERROR_DISK_FULL);
            break;
        }
        total += put;
    }
    *written = total;
    return total == length;
}

bool NativeFlushFileToDisk(FileHandle file) { return FlushFileBuffers(AsHandle(file)) != 0; }

// The Windows program shows the file's text as it is.
// A windowed program gets no console signals: nothing to guard against.
void RemoveOnInterrupt(const char*) {}
void KeepOnInterrupt(const char*) {}
void HoldInterrupts() {}
void LetInterrupts() {}
void KeepInterruptsFromThisThread() {}
void IgnoreFileSizeSignal() {}

void NativeCloseFile(FileHandle file) { CloseHandle(AsHandle(file)); }

namespace {

// Which file an open handle is: its volume's serial number and its file id. The 128-bit id where
// the system has it (Windows 8 on), else the file index. Wine gives the standard handles of a
// program started from Unix no volume (0), but their right file id.
struct FileKey {
    uint64_t volume = 0;
    uint64_t low = 0, high = 0;
};

bool IdentifyHandle(HANDLE file, FileKey& key)
{
    FILE_ID_INFO id;
    if (GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id)) {
        key.volume = id.VolumeSerialNumber;
        std::memcpy(&key.low, id.FileId.Identifier, 8);
        std::memcpy(&key.high, id.FileId.Identifier + 8, 8);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) return false;
    key.volume = information.dwVolumeSerialNumber;
    key.low = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    key.high = 0;
    return true;
}

// What stands at path, links followed; false when nothing does.
bool IdentifyFile(const char* path, FileKey& key)
{
    // Opened for no access at all, folders too, so that a file locked by another program still
    // tells who it is.
    HANDLE file = CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool known = IdentifyHandle(file, key);
    CloseHandle(file);
    return known;
}

// One file: the same id, on the same volume where both tell theirs.
bool SameKey(const FileKey& a, const FileKey& b)
{
    return a.low == b.low && a.high == b.high && (a.volume == b.volume || a.volume == 0 || b.volume == 0);
}

}  // namespace

// The attributes of what stands at path; INVALID_FILE_ATTRIBUTES when nothing does. The error code stays.
static DWORD AttributesAt(const char* path)
{
    DWORD saved = GetLastError();
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    SetLastError(saved);
    return attributes;
}

bool IsExistingFolder(const char* path)
{
    const DWORD attributes = AttributesAt(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsExistingRegularFile(const char* path)
{
    const DWORD attributes = AttributesAt(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The full path in the program's code page (UTF-8 where the manifest has it).
static std::string FullPathOf(const char* path)
{
    const DWORD length = GetFullPathNameA(path, 0, nullptr, nullptr);
    if (length == 0) return path;
    std::string full(static_cast<size_t>(length), '\0');
    const DWORD got = GetFullPathNameA(path, length, &full[0], nullptr);
    if (got == 0 || got >= length) return path;
    full.resize(got);
    return full;
}

std::string AbsolutePathOf(const char* path) { return FullPathOf(path); }

std::string ResolvedPathOf(const char* path) { return FullPathOf(path); }

// The handles as the process got them; a desktop program started without any has none.
static FileHandle StandardFile(DWORD which)
{
    HANDLE handle = GetStdHandle(which);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(handle);
}

FileHandle StandardInputFile() { return StandardFile(STD_INPUT_HANDLE); }

FileHandle StandardOutputFile() { return StandardFile(STD_OUTPUT_HANDLE); }

bool IsTerminalFile(FileHandle file) { return GetFileType(AsHandle(file)) == FILE_TYPE_CHAR; }

bool NativeIsSameOpenFile(FileHandle file, const char* path)
{
    DWORD saved = GetLastError();
    FileKey first, second;
    bool same = IdentifyHandle(AsHandle(file), first) && IdentifyFile(path, second) && SameKey(first, second);
    SetLastError(saved);
    return same;
}

bool NativeAreSameOpenFiles(FileHandle a, FileHandle b)
{
    DWORD saved = GetLastError();
    FileKey first, second;
    bool same = GetFileType(AsHandle(a)) == FILE_TYPE_DISK && GetFileType(AsHandle(b)) == FILE_TYPE_DISK &&
                IdentifyHandle(AsHandle(a), first) && IdentifyHandle(AsHandle(b), second) && SameKey(first, second);
    SetLastError(saved);
    return same;
}

bool NativeIsSameFile(const char* a, const char* b)
{
    DWORD saved = GetLastError();
    FileKey first, second;
    bool same = IdentifyFile(a, first) && IdentifyFile(b, second) && SameKey(first, second);
    SetLastError(saved);
    return same;
}

std::string OutputPlaceOf(const char* path)
{
    DWORD saved = GetLastError();
    // The full path, in one case, since Windows names ignore it.
    std::wstring wide = WidePath(path);
    const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(static_cast<size_t>(length) + 1, L'\0');
    const DWORD got = length > 0 ? GetFullPathNameW(wide.c_str(), length + 1, &full[0], nullptr) : 0;
    full.resize(got > 0 && got <= length ? got : 0);
    if (full.empty()) full = wide;
    if (!full.empty()) CharUpperBuffW(&full[0], static_cast<DWORD>(full.size()));
    std::string text;
    for (wchar_t c : full) {
        text += static_cast<char>(c & 0xFF);
        text += static_cast<char>(c >> 8);
    }
    SetLastError(saved);
    return text;
}

std::string NativeOutputIdentity(const char* path)
{
    FileKey key;
    DWORD saved = GetLastError();
    const bool exists = IdentifyFile(path, key);
    SetLastError(saved);
    if (exists)
        return "file " + std::to_string(key.volume) + ":" + std::to_string(key.high) + ":" + std::to_string(key.low);
    return "path " + OutputPlaceOf(path);
}

bool ListFolder(const char* folder, std::vector<std::string>& names)
{
    names.clear();
    DWORD saved = GetLastError();
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' && pattern.back() != ':') pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(WidePath(pattern.c_str()).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        SetLastError(saved);
        return false;
    }
    do {
        if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0) continue;
        const int bytes = WideCharToMultiByte(CP_ACP, 0, found.cFileName, -1, nullptr, 0, nullptr, nullptr);
        if (bytes <= 1) continue;
        std::string name(static_cast<size_t>(bytes), '\0');
        WideCharToMultiByte(CP_ACP, 0, found.cFileName, -1, &name[0], bytes, nullptr, nullptr);
        name.resize(static_cast<size_t>(bytes - 1));
        names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    SetLastError(saved);
    return true;
}

bool NativeOutputNameFits(const char* path)
{
    const std::wstring wide = WidePath(path);
    const size_t slash = wide.find_last_of(L"\\/:");
    const size_t name = wide.size() - (slash == std::wstring::npos ? 0 : slash + 1);
    // The temporary name is 11 characters beside it.
    if (name <= 255 && wide.size() + 12 < 32767) return true;
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
}

// Windows has no sticky folders of that kind: a link there is the user's own doing.
bool NativeMayFollowOutputLink(const char*) { return true; }

TextString NativeWriteTargetOf(const char* path) { return TextString(path); }

bool NativeReplaceFileWith(const char* from, const char* to)
{
    return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void NativeDeleteFileAt(const char* path)
{
    DWORD saved = GetLastError();
    DeleteFileW(WidePath(path).c_str());
    SetLastError(saved);
}

uint32_t CurrentProcessNumber() { return GetCurrentProcessId(); }
