// Windows: the real message boxes, file calls, registry key, clock and shell.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
    // A reason about the whole file (what a file without waypoints holds) stands alone.
    std::string where = line > 0 ? "\n\nLine " + std::to_string(line) + ", column " + std::to_string(column) + ": "
                                 : std::string("\n\n");
    if (line <= 0 && reason[0] >= 'a' && reason[0] <= 'z') {
        where += static_cast<char>(reason[0] - 'a' + 'A');
        ++reason;
    }
    TextString message(text);
    message.Append(where.c_str()).Append(reason);
    ShowMessageBox(message.Text(), caption, kBoxInformation);
}

void ShowMessageWithTerminalNote(const char* text, const char* caption, const char*)
{
    ShowMessageBox(text, caption, kBoxInformation);
}

void SetQuietTerminal(bool) {}

void SetStandardOutputForData(bool) {}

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

uint32_t DiskFullError() { return ERROR_DISK_FULL; }

uint32_t NotRegularFileError() { return kNotRegularFile; }

uint32_t SameAsInputError() { return kSameAsInput; }

uint32_t SharedFolderLinkError() { return kSharedFolderLink; }

bool IsNoSuchFileError(uint32_t code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

bool IsAlreadyExistsError(uint32_t code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

// ---- Memory ---------------------------------------------------------------------------

// Large pages need a privilege that ordinary users lack, so blocks stay as they are.
// Large pages on Windows need a privilege that a user's program does not hold: every block is the heap's.
void* NativeAllocateBlock(size_t bytes) { return AllocateHeapBlock(bytes); }
void* NativeAllocateZeroedBlock(size_t bytes)
{
    if (HeapFailureWanted(bytes)) return nullptr;
    return std::calloc(bytes == 0 ? 1 : bytes, 1);
}
void* NativeResizeBlock(void* block, size_t bytes) { return ResizeHeapBlock(block, bytes); }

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
    HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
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
    if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) {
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
    HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return reinterpret_cast<FileHandle>(file);
}

bool NativeWriteToFile(FileHandle file, const void* data, uint32_t length, uint32_t* written)
{
    DWORD put = 0;
    BOOL ok = WriteFile(AsHandle(file), data, length, &put, nullptr);
    *written = put;
    return ok && put == length;
}

bool NativeFlushFileToDisk(FileHandle file) { return FlushFileBuffers(AsHandle(file)) != 0; }

// The Windows program shows the file's text as it is.
// ---- Device text ------------------------------------------------------------------------------
// The system's own converters: MultiByteToWideChar from the file's encoding, WideCharToMultiByte
// into the device's code page.

struct DeviceTextConverter {
    UINT fileCodePage;
    UINT deviceCodePage;
    // The code page's bytes of each character of the Basic Multilingual Plane once asked for: the
    // length in the top byte (0: not asked yet), up to three bytes below it.
    std::vector<uint32_t> known = std::vector<uint32_t>(0x10000, 0);
};

namespace {

// The encodings a GPX file names in its declaration, as Windows numbers them.
UINT CodePageOfEncoding(const char* name)
{
    std::string upper;
    for (const char* p = name; *p != '\0'; ++p) {
        const char c = *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
        if (c != '-' && c != '_' && c != ' ') upper += c;
    }
    static const struct {
        const char* name;
        UINT codePage;
    } kNames[] = {{"UTF8", CP_UTF8},        {"USASCII", 20127},    {"ASCII", 20127},     {"ISO88591", 28591},
                  {"LATIN1", 28591},        {"ISO88592", 28592},   {"ISO88593", 28593},  {"ISO88594", 28594},
                  {"ISO88595", 28595},      {"ISO88596", 28596},   {"ISO88597", 28597},  {"ISO88598", 28598},
                  {"ISO88599", 28599},      {"ISO885913", 28603},  {"ISO885915", 28605}, {"LATIN9", 28605},
                  {"KOI8R", 20866},         {"KOI8U", 21866},      {"SHIFTJIS", 932},    {"SJIS", 932},
                  {"WINDOWS31J", 932},      {"EUCJP", 20932},      {"GB2312", 936},      {"GBK", 936},
                  {"GB18030", 54936},       {"BIG5", 950},         {"EUCKR", 51949},     {"KSC56011987", 949},
                  {"TIS620", 874},          {"MACINTOSH", 10000}};
    for (const auto& known : kNames) {
        if (upper == known.name) return known.codePage;
    }
    // "windows-1252", "cp1252", "ibm850": the number is the code page.
    for (const char* prefix : {"WINDOWS", "CP", "IBM"}) {
        const size_t length = std::strlen(prefix);
        if (upper.compare(0, length, prefix) == 0 && upper.size() > length &&
            upper.find_first_not_of("0123456789", length) == std::string::npos) {
            return static_cast<UINT>(std::strtoul(upper.c_str() + length, nullptr, 10));
        }
    }
    return 0;
}

// Whether the encoding reads markup as ASCII does (UTF-16 named in an 8-bit file does not).
bool ReadsAsciiAsAscii(UINT codePage)
{
    static const char kSample[] = "<?xml version='1.0'?><a b=\"c\">&#233; | z9 a+b ~\\</a>";
    wchar_t wide[sizeof kSample];
    const int got = MultiByteToWideChar(codePage, 0, kSample, static_cast<int>(sizeof kSample - 1), wide,
                                        static_cast<int>(sizeof kSample));
    if (got != static_cast<int>(sizeof kSample - 1)) return false;
    for (int k = 0; k < got; ++k) {
        if (wide[k] != static_cast<unsigned char>(kSample[k])) return false;
    }
    return true;
}

void EncodeThroughSystem(UINT codePage, char32_t point, std::string& out)
{
    wchar_t wide[2];
    int units = 1;
    if (point >= 0x10000) {
        wide[0] = static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10));
        wide[1] = static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        units = 2;
    } else {
        wide[0] = static_cast<wchar_t>(point);
    }
    char bytes[16];
    BOOL lacked = FALSE;
    // UTF-8 takes no default character; every other code page says when it had to use one.
    const bool utf8 = codePage == CP_UTF8;
    const int got = WideCharToMultiByte(codePage, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, units, bytes, sizeof bytes,
                                        nullptr, utf8 ? nullptr : &lacked);
    if (got <= 0 || lacked || std::memchr(bytes, '|', static_cast<size_t>(got)) != nullptr) {
        out += '?';
        return;
    }
    out.append(bytes, static_cast<size_t>(got));
}

}  // namespace

DeviceTextConverter* OpenDeviceTextConverter(const char* fileEncoding, const char* codePage)
{
    const UINT file = CodePageOfEncoding(fileEncoding);
    const UINT device = CodePageOfEncoding(codePage);
    if (file == 0 || device == 0 || !IsValidCodePage(file) || !IsValidCodePage(device) || !ReadsAsciiAsAscii(file)) {
        return nullptr;
    }
    return new DeviceTextConverter{file, device};
}

void CloseDeviceTextConverter(DeviceTextConverter* converter) { delete converter; }

static void EncodeUncached(char32_t point, std::string& out, void* codePage)
{
    EncodeThroughSystem(static_cast<UINT>(reinterpret_cast<uintptr_t>(codePage)), point, out);
}

void EncodeDeviceCharacter(char32_t point, std::string& out, void* context)
{
    DeviceTextConverter* converter = static_cast<DeviceTextConverter*>(context);
    EncodeThroughCache(converter->known, point, out, EncodeUncached,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(converter->deviceCodePage)));
}

void ConvertToDeviceText(const char* begin, const char* end, std::string& out, void* context)
{
    DeviceTextConverter* converter = static_cast<DeviceTextConverter*>(context);
    if (begin == end) return;
    // A byte the encoding does not read becomes U+FFFD, which no 8-bit code page has: '?'.
    const int length = static_cast<int>(end - begin);
    const int units = MultiByteToWideChar(converter->fileCodePage, 0, begin, length, nullptr, 0);
    if (units <= 0) {
        out.append(static_cast<size_t>(length), '?');
        return;
    }
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(converter->fileCodePage, 0, begin, length, &wide[0], units);
    for (size_t k = 0; k < wide.size(); ++k) {
        char32_t point = wide[k];
        if (point >= 0xD800 && point < 0xDC00 && k + 1 < wide.size() && wide[k + 1] >= 0xDC00 && wide[k + 1] < 0xE000) {
            point = 0x10000 + ((point - 0xD800) << 10) + (wide[k + 1] - 0xDC00);
            ++k;
        }
        // '|' separates the point's lines: a blank, before the code page can make it part of
        // another character's bytes.
        EncodeDeviceCharacter(point == U'|' ? U' ' : point, out, converter);
    }
}

// A windowed program gets no console signals: nothing to guard against.
void RemoveOnInterrupt(const char*) {}

void CloseFile(FileHandle file) { CloseHandle(AsHandle(file)); }

namespace {

// The volume and the file index of what stands at path, links followed; false when nothing does.
bool IdentifyFile(const char* path, BY_HANDLE_FILE_INFORMATION& information)
{
    // Opened for no access at all, folders too, so that a file locked by another program still
    // tells who it is.
    HANDLE file = CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    return known;
}

}  // namespace

bool IsExistingFolder(const char* path)
{
    DWORD saved = GetLastError();
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    SetLastError(saved);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsExistingRegularFile(const char* path)
{
    DWORD saved = GetLastError();
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    SetLastError(saved);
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

bool IsSameOpenFile(FileHandle file, const char* path)
{
    DWORD saved = GetLastError();
    BY_HANDLE_FILE_INFORMATION first, second;
    bool same = GetFileInformationByHandle(AsHandle(file), &first) != 0 && IdentifyFile(path, second) &&
                first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
                first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
    SetLastError(saved);
    return same;
}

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
    std::wstring wide = WidePath(path);
    const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(static_cast<size_t>(length) + 1, L'\0');
    const DWORD got = length > 0 ? GetFullPathNameW(wide.c_str(), length + 1, &full[0], nullptr) : 0;
    full.resize(got > 0 && got <= length ? got : 0);
    if (full.empty()) full = wide;
    CharUpperBuffW(&full[0], static_cast<DWORD>(full.size()));
    std::string text;
    for (wchar_t c : full) {
        text += static_cast<char>(c & 0xFF);
        text += static_cast<char>(c >> 8);
    }
    return "path " + text;
}

bool OutputNameFits(const char* path)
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
bool MayFollowOutputLink(const char*) { return true; }

TextString WriteTargetOf(const char* path) { return TextString(path); }

bool NativeReplaceFileWith(const char* from, const char* to)
{
    return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void NativeDeleteFileAt(const char* path)
{
    DWORD saved = GetLastError();
    DeleteFileW(WidePath(path).c_str());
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

// What ShellExecuteA's own small codes mean, as the system's error codes that FormatMessage knows.
static DWORD ShellFailureCode(INT_PTR result)
{
    switch (result) {
    case 0:
    case SE_ERR_OOM: return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_FNF: return ERROR_FILE_NOT_FOUND;
    case SE_ERR_PNF: return ERROR_PATH_NOT_FOUND;
    case SE_ERR_ACCESSDENIED: return ERROR_ACCESS_DENIED;
    case SE_ERR_SHARE: return ERROR_SHARING_VIOLATION;
    case SE_ERR_DLLNOTFOUND: return ERROR_DLL_NOT_FOUND;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY: return ERROR_DDE_FAIL;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC: return ERROR_NO_ASSOCIATION;
    default: return ERROR_BAD_FORMAT;
    }
}

void OpenWithShell(const char* file, const char* folder)
{
    INT_PTR result = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", file, "", folder, SW_SHOWNORMAL));
    if (result > 32) return;
    // The file is written; only the hand-over failed. Say which file and why, so that it can be
    // opened by hand.
    TextString message("The file could not be opened: ");
    message.Append(file).Append("\n\n").Append(SystemErrorText(ShellFailureCode(result)));
    ShowMessageBox(message.Text(), "Zendro Create", kBoxInformation);
}
