// Windows: the real message boxes, file calls, registry key, clock and shell.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

static_assert(kBoxOk == MB_OK && kBoxYesNo == MB_YESNO && kBoxInformation == MB_ICONINFORMATION,
              "box styles pass through unchanged");
static_assert(kAnswerOk == IDOK && kAnswerYes == IDYES && kAnswerNo == IDNO, "answers pass through unchanged");

// ---- Message boxes -------------------------------------------------------------

int NativeMessageBox(const char* text, const char* caption, uint32_t style)
{
    return MessageBoxA(nullptr, text, caption, style);
}

void ShowRefusalWithReason(const char* text, const char* caption, const char* path, int64_t line, int64_t column,
                           const char* reason)
{
    (void)path;  // the box's first line names the file already
    if (line <= 0) {
        ShowMessageBox(text, caption, kBoxInformation);
        return;
    }
    const std::string where = "\n\nLine " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
    TextString message(text);
    message.Append(where.c_str()).Append(reason);
    ShowMessageBox(message.Text(), caption, kBoxInformation);
}

void ShowMessageWithTerminalNote(const char* text, const char* caption, const char*)
{
    ShowMessageBox(text, caption, kBoxInformation);
}

// The boxes say what matters; details of position are for the terminal.
void ShowLocatedDetail(const char*, int64_t, int64_t, const char*) {}

// The desktop program always asks; a known answer is taken as it is.
int ShowAnsweredQuestion(const char*, const char*, int answer) { return answer; }

void NativeSystemErrorBox(const char* text, const char* caption)
{
    MessageBoxA(nullptr, text, caption, MB_ICONINFORMATION);
}

// ---- System errors ---------------------------------------------------------------

// Bit 29 marks a code as an application's own, never the system's.
constexpr uint32_t kNotRegularFile = 0x20000001u;
constexpr uint32_t kSameAsInput = 0x20000002u;
constexpr uint32_t kSharedFolderLink = 0x20000003u;


uint32_t LastSystemError() { return GetLastError(); }

void SetLastSystemError(uint32_t code) { SetLastError(code); }

TextString SystemErrorText(uint32_t code)
{
    if (code == kNotRegularFile) return TextString("not a regular file");
    if (code == kSameAsInput) return TextString("is the input file");
    if (code == kSharedFolderLink) return TextString("not replaced: a link in a shared folder");
    char* message = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code,
                                  MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&message), 0,
                                  nullptr);
    TextString text;
    if (length != 0 && message != nullptr) text.Assign(message);
    if (message != nullptr) LocalFree(message);
    return text;
}

uint32_t FileTooLargeError() { return ERROR_FILE_TOO_LARGE; }

uint32_t OutOfMemoryError() { return ERROR_NOT_ENOUGH_MEMORY; }

uint32_t NotRegularFileError() { return kNotRegularFile; }

uint32_t SameAsInputError() { return kSameAsInput; }

uint32_t SharedFolderLinkError() { return kSharedFolderLink; }

bool IsNoSuchFileError(uint32_t code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

bool IsAlreadyExistsError(uint32_t code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

// ---- Memory ---------------------------------------------------------------------------

// Large pages need a privilege that ordinary users lack, so blocks stay as they are.
// Large pages on Windows need a privilege that a user's program does not hold: every block is the heap's.
void* AllocateBlock(size_t bytes) { return AllocateHeapBlock(bytes); }
void* AllocateZeroedBlock(size_t bytes)
{
    if (HeapFailureWanted(bytes)) return nullptr;
    return std::calloc(bytes == 0 ? 1 : bytes, 1);
}
void* ResizeBlock(void* block, size_t bytes) { return ResizeHeapBlock(block, bytes); }

// ---- Files --------------------------------------------------------------------------

static HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

FileHandle OpenFileForReading(const char* path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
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
    return length == 4 && (std::memcmp(title, "COM", 3) == 0 || std::memcmp(title, "LPT", 3) == 0) &&
           title[3] >= '1' && title[3] <= '9';
}

FileState ProbeFile(const char* path)
{
    SetLastError(kNotRegularFile);  // for the answer kNotRegular
    if (NamesReservedDevice(path)) return FileState::kNotRegular;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
        return IsNoSuchFileError(GetLastError()) ? FileState::kAbsent : FileState::kHoldsData;
    }
    SetLastError(kNotRegularFile);
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return FileState::kNotRegular;
    return data.nFileSizeHigh == 0 && data.nFileSizeLow == 0 ? FileState::kEmpty : FileState::kHoldsData;
}

bool FileSize32(FileHandle file, uint32_t* size)
{
    DWORD high = 0;
    DWORD low = GetFileSize(AsHandle(file), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
    *size = high != 0 ? UINT32_MAX : low;
    return true;
}

bool ReadFromFile(FileHandle file, void* buffer, uint32_t size, uint32_t* delivered)
{
    DWORD got = 0;
    if (!ReadFile(AsHandle(file), buffer, size, &got, nullptr)) return false;
    *delivered = got;
    return true;
}

FileHandle CreateNewFileForWriting(const char* path)
{
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return reinterpret_cast<FileHandle>(file);
}

bool WriteToFile(FileHandle file, const void* data, uint32_t length, uint32_t* written)
{
    DWORD put = 0;
    BOOL ok = WriteFile(AsHandle(file), data, length, &put, nullptr);
    *written = put;
    return ok && put == length;
}

bool FlushFileToDisk(FileHandle file) { return FlushFileBuffers(AsHandle(file)) != 0; }

// The Windows program shows the file's text as it is.
DeviceTextConverter* OpenDeviceTextConverter(const char*, const char*) { return nullptr; }
void CloseDeviceTextConverter(DeviceTextConverter*) {}
void ConvertToDeviceText(const char*, const char*, std::string&, void*) {}
void EncodeDeviceCharacter(char32_t, std::string&, void*) {}

// A windowed program gets no console signals: nothing to guard against.
void RemoveOnInterrupt(const char*) {}

void CloseFile(FileHandle file) { CloseHandle(AsHandle(file)); }

namespace {

// The volume and the file index of what stands at path, links followed; false when nothing does.
bool IdentifyFile(const char* path, BY_HANDLE_FILE_INFORMATION& information)
{
    // Opened for no access at all, folders too, so that a file locked by another program still
    // tells who it is.
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    return known;
}

}  // namespace

bool IsSameFile(const char* a, const char* b)
{
    DWORD saved = GetLastError();
    BY_HANDLE_FILE_INFORMATION first, second;
    bool same = IdentifyFile(a, first) && IdentifyFile(b, second) &&
                first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
                first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
    SetLastError(saved);
    return same;
}

std::string OutputIdentity(const char* path)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (IdentifyFile(path, information)) {
        return "file " + std::to_string(information.dwVolumeSerialNumber) + ":" +
               std::to_string((static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow);
    }
    // Not there yet: the full path, in one case, since Windows names ignore it.
    char full[MAX_PATH * 4];
    DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    std::string text = length > 0 && length < sizeof full ? std::string(full, length) : std::string(path);
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '/') c = '\\';
    }
    return "path " + text;
}

// Windows has no sticky folders of that kind: a link there is the user's own doing.
bool MayFollowOutputLink(const char*) { return true; }

TextString WriteTargetOf(const char* path) { return TextString(path); }

bool ReplaceFileWith(const char* from, const char* to)
{
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void DeleteFileAt(const char* path)
{
    DWORD saved = GetLastError();
    DeleteFileA(path);
    SetLastError(saved);
}

uint32_t CurrentProcessNumber() { return GetCurrentProcessId(); }

// ---- Local clock -----------------------------------------------------------------------

void NativeLocalDateTime(LocalDateTime* now)
{
    SYSTEMTIME local;
    GetLocalTime(&local);
    now->year = local.wYear;
    now->month = local.wMonth;
    now->dayOfWeek = local.wDayOfWeek;
    now->day = local.wDay;
    now->hour = local.wHour;
    now->minute = local.wMinute;
    now->second = local.wSecond;
    now->milliseconds = local.wMilliseconds;
}

int64_t LocalDateTimeToFileTime(const LocalDateTime& when)
{
    SYSTEMTIME local = {when.year, when.month, when.dayOfWeek, when.day,
                        when.hour, when.minute, when.second,   when.milliseconds};
    FILETIME stamp = {0, 0};
    SystemTimeToFileTime(&local, &stamp);
    return static_cast<int64_t>((static_cast<uint64_t>(stamp.dwHighDateTime) << 32) | stamp.dwLowDateTime);
}

// ---- Per-user settings store ---------------------------------------------------------------

static const char kSettingsKey[] = "Software\\QuorviaSoft\\gpxtozendro";

// Opens the key, creating it when missing.
static HKEY OpenSettingsKey()
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return nullptr;
    }
    return key;
}

void ReadSetting(const char* name, TextString& out)
{
    out.Clear();
    HKEY key = OpenSettingsKey();
    if (key == nullptr) return;
    // The size first, then the value whole, whatever its length: a value cut or dropped for being
    // long would lose the user's templates. It may change in between; then it is read again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD size = 0;
        if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) break;
        std::string buffer(static_cast<size_t>(size) + 1, '\0');  // and a NUL for a value stored without one
        LONG status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&buffer[0]), &size);
        if (status == ERROR_MORE_DATA) continue;
        if (status == ERROR_SUCCESS) {
            buffer.resize(size);
            out.Assign(buffer.c_str());
        }
        break;
    }
    RegCloseKey(key);
}

bool StoreSetting(const char* name, const char* text)
{
    HKEY key = nullptr;
    LONG status = RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        status = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                static_cast<DWORD>(lstrlenA(text) + 1));
        RegCloseKey(key);
    }
    SetLastError(static_cast<DWORD>(status));
    return status == ERROR_SUCCESS;
}

void WriteSetting(const char* name, const char* text)
{
    DWORD saved = GetLastError();
    StoreSetting(name, text);
    SetLastError(saved);
}

TextString SettingsStoreName() { return TextString("HKEY_CURRENT_USER\\Software\\QuorviaSoft\\gpxtozendro"); }

struct SettingsLock {
    HANDLE mutex;
};

SettingsLock* LockSettings()
{
    // One name for every process of the user's session.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "Local\\ZendroCreateSettings");
    if (mutex == nullptr) return nullptr;
    DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return nullptr;
    }
    return new SettingsLock{mutex};
}

void UnlockSettings(SettingsLock* lock)
{
    if (lock == nullptr) return;
    ReleaseMutex(lock->mutex);
    CloseHandle(lock->mutex);
    delete lock;
}

// ---- Desktop ---------------------------------------------------------------------------------

void OpenWithShell(const char* file, const char* folder)
{
    ShellExecuteA(nullptr, "open", file, "", folder, SW_SHOWNORMAL);
}
