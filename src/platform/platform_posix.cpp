// Linux and macOS: the terminal stands in for message boxes, POSIX calls for
// the Windows file calls, a folder of small files for the registry key.
#include <fcntl.h>
#include <iconv.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/text_utils.h"

// ---- Message boxes -------------------------------------------------------------

namespace {

// The bytes that may start a control in a message (see ControlBytesAt), and NUL, which ends it:
// the runs between them are written whole.
struct ControlStarts {
    bool marks[256];
    constexpr ControlStarts() : marks()
    {
        for (int c = 0; c < 0x20; ++c) marks[c] = c != '\t';
        marks[0x7F] = true;
        marks[0xC2] = true;
    }
};
constexpr ControlStarts kControlStarts;

}  // namespace

// A message can carry text from outside: tags from a file's text, a path. Control bytes in it
// would be acted on by the terminal (moving the cursor, clearing lines, setting the window's
// title), so they are written as \xHH instead: C0 controls other than tab, DEL, and C1 controls
// as UTF-8 encodes them. Written straight to the stream, so that it needs no memory.
static void PutShown(const char* text, FILE* stream)
{
    static const char kHex[] = "0123456789abcdef";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* run = p;  // the bytes since the last control, written together
    for (;;) {
        while (!kControlStarts.marks[*p]) ++p;
        if (*p == 0) break;
        int controlBytes = ControlBytesAt(p);
        if (controlBytes == 0) {
            ++p;
            continue;
        }
        std::fwrite(run, 1, static_cast<size_t>(p - run), stream);
        for (int k = 0; k < controlBytes; ++k, ++p) {
            const char escaped[4] = {'\\', 'x', kHex[*p >> 4], kHex[*p & 15]};
            std::fwrite(escaped, 1, sizeof escaped, stream);
        }
        run = p;
    }
    std::fwrite(run, 1, static_cast<size_t>(p - run), stream);
}

namespace {

bool quietTerminal = false;  // failures only: see SetQuietTerminal
bool outputForData = false;  // standard output carries the database: see SetStandardOutputForData

void WriteLocated(const char* path, int64_t line, int64_t column, const char* reason)
{
    PutShown(path, stderr);
    if (line > 0) std::fprintf(stderr, ":%lld:%lld", static_cast<long long>(line), static_cast<long long>(column));
    std::fputs(": ", stderr);
    PutShown(reason, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

void SetQuietTerminal(bool quiet) { quietTerminal = quiet; }

void SetStandardOutputForData(bool forData) { outputForData = forData; }

// Where scripts look for them: what went well ("Created File", a plain box) on standard output,
// what went wrong or needs a look (a box with the information icon) on standard error, and the
// question on the terminal, where the answer is typed.
int NativeMessageBox(const char* text, const char* caption, uint32_t style)
{
    (void)caption;  // every box of ours carries the program's name; a terminal needs no caption
    if ((style & kBoxYesNo) == 0) {
        if ((style & kBoxInformation) == 0) {
            if (quietTerminal) return kAnswerOk;
            FILE* stream = outputForData ? stderr : stdout;
            PutShown(text, stream);
            std::fputc('\n', stream);
            std::fflush(stream);
            return kAnswerOk;
        }
        PutShown(text, stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
        return kAnswerOk;
    }
    std::fflush(stdout);
    PutShown(text, stderr);
    std::fputs(" [y/N] ", stderr);
    if (!isatty(STDIN_FILENO)) {
        std::fputs("n (no terminal to ask)\n", stderr);
        std::fflush(stderr);
        return kAnswerNo;
    }
    std::fflush(stderr);
    char line[64];
    bool yes = std::fgets(line, sizeof line, stdin) != nullptr && (line[0] == 'y' || line[0] == 'Y');
    return yes ? kAnswerYes : kAnswerNo;
}

int ShowAnsweredQuestion(const char* text, const char* caption, int answer)
{
    (void)caption;
    if (quietTerminal) return answer;
    PutShown(text, stderr);
    std::fprintf(stderr, " [y/N] %s\n", answer == kAnswerYes ? "y" : "n");
    std::fflush(stderr);
    return answer;
}

void ShowRefusalWithReason(const char* text, const char* caption, const char* path, int64_t line, int64_t column,
                           const char* reason)
{
    ShowMessageBox(text, caption, kBoxInformation);
    WriteLocated(path, line, column, reason);
}

void ShowLocatedDetail(const char* path, int64_t line, int64_t column, const char* reason)
{
    if (!quietTerminal) WriteLocated(path, line, column, reason);
}

void ShowMessageWithTerminalNote(const char* text, const char* caption, const char* note)
{
    if (quietTerminal) return;
    ShowMessageBox(text, caption, kBoxInformation);
    if (note == nullptr) return;
    PutShown(note, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void NativeSystemErrorBox(const char* text, const char* caption)
{
    PutShown(caption, stderr);
    std::fputs(": ", stderr);
    PutShown(text, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// ---- System errors ---------------------------------------------------------------

// Beyond every errno value.
constexpr uint32_t kNotRegularFile = 0x20000001u;
constexpr uint32_t kSameAsInput = 0x20000002u;
constexpr uint32_t kSharedFolderLink = 0x20000003u;

uint32_t LastSystemError() { return static_cast<uint32_t>(errno); }

void SetLastSystemError(uint32_t code) { errno = static_cast<int>(code); }

TextString SystemErrorText(uint32_t code)
{
    if (code == kNotRegularFile) return TextString("not a regular file");
    if (code == kSameAsInput) return TextString("is the input file");
    if (code == kSharedFolderLink) return TextString("not replaced: a link in a shared folder");
    return TextString(std::strerror(static_cast<int>(code)));
}

uint32_t FileTooLargeError() { return EFBIG; }

uint32_t OutOfMemoryError() { return ENOMEM; }

uint32_t DiskFullError() { return ENOSPC; }

uint32_t NotRegularFileError() { return kNotRegularFile; }

uint32_t SameAsInputError() { return kSameAsInput; }

uint32_t SharedFolderLinkError() { return kSharedFolderLink; }

bool IsNoSuchFileError(uint32_t code) { return code == ENOENT; }

bool IsAlreadyExistsError(uint32_t code) { return code == EEXIST; }

// ---- Memory ---------------------------------------------------------------------------

namespace {

#ifdef MADV_HUGEPAGE
constexpr size_t kLargePage = size_t(2) << 20;
#else
constexpr size_t kLargePage = 0;
#endif

// The advice covers every page the block touches, not only its whole large pages, so the mapping
// stays in one piece and realloc can still move it without copying. A hint: its failure changes
// nothing.
void AdviseLargePages(void* block, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kPage = 4096;
    uintptr_t first = reinterpret_cast<uintptr_t>(block) & ~(kPage - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes + kPage - 1) & ~(kPage - 1);
    madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace

// A block of less than two large pages holds at most one whole one: not worth asking.
static bool BlockGetsLargePages(size_t bytes) { return kLargePage != 0 && bytes >= 2 * kLargePage; }

void* NativeAllocateBlock(size_t bytes)
{
    // A block from malloc starts anywhere, and the pages from there to the first large page
    // boundary, and from the last one to its end, would stay small.
    if (!BlockGetsLargePages(bytes)) return AllocateHeapBlock(bytes);
    if (HeapFailureWanted(bytes)) return nullptr;
    void* block = nullptr;
    if (posix_memalign(&block, kLargePage, bytes) != 0) return nullptr;
    AdviseLargePages(block, bytes);
    return block;
}

void* NativeAllocateZeroedBlock(size_t bytes)
{
    // calloc would leave the ends of a large block to small pages.
    if (!BlockGetsLargePages(bytes)) {
        if (HeapFailureWanted(bytes)) return nullptr;
        return std::calloc(bytes == 0 ? 1 : bytes, 1);
    }
    void* block = AllocateBlock(bytes);
    if (block != nullptr) std::memset(block, 0, bytes);
    return block;
}

void* NativeResizeBlock(void* block, size_t bytes)
{
    void* resized = ResizeHeapBlock(block, bytes);
    if (resized != nullptr && BlockGetsLargePages(bytes)) AdviseLargePages(resized, bytes);
    return resized;
}

// ---- Files --------------------------------------------------------------------------

FileHandle NativeOpenFileForReading(const char* path)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer, perhaps forever; a regular file
    // reads the same either way.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return kNoFile;
    struct stat info;
    if (fstat(fd, &info) == 0 && !S_ISREG(info.st_mode)) {
        // A folder opens for reading on POSIX; refuse it as Windows does, in the system's words.
        close(fd);
        errno = S_ISDIR(info.st_mode) ? EISDIR : static_cast<int>(kNotRegularFile);
        return kNoFile;
    }
    return fd;
}

FileState ProbeFile(const char* path)
{
    struct stat info;
    if (stat(path, &info) != 0) return errno == ENOENT ? FileState::kAbsent : FileState::kHoldsData;
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : static_cast<int>(kNotRegularFile);
        return FileState::kNotRegular;
    }
    return info.st_size == 0 ? FileState::kEmpty : FileState::kHoldsData;
}

bool FileSize32(FileHandle file, uint32_t* size)
{
    struct stat info;
    if (fstat(static_cast<int>(file), &info) != 0) return false;
    const uint64_t bytes = static_cast<uint64_t>(info.st_size);
    *size = bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
    return true;
}

bool NativeReadFromFile(FileHandle file, void* buffer, uint32_t size, uint32_t* delivered)
{
    // read() may deliver less than asked; go on until the size or the end of the file.
    uint32_t total = 0;
    while (total < size) {
        ssize_t got = read(static_cast<int>(file), static_cast<char*>(buffer) + total, size - total);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        total += static_cast<uint32_t>(got);
    }
    *delivered = total;
    return true;
}

FileHandle NativeCreateNewFileForWriting(const char* path)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd < 0 ? kNoFile : fd;
}

namespace {

// The path a signal removes, prepared before the write begins: the handler may only make calls
// that are safe in a signal, so it neither allocates nor copies.
char* volatile interruptedRemoves = nullptr;

extern "C" void RemoveAndEnd(int signal)
{
    char* path = interruptedRemoves;
    if (path != nullptr) unlink(path);
    // Then end as the signal would have ended the program.
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    raise(signal);
}

}  // namespace

void RemoveOnInterrupt(const char* path)
{
    static const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    static struct sigaction previous[3];
    char* old = interruptedRemoves;
    if (path == nullptr) {
        if (old == nullptr) return;
        interruptedRemoves = nullptr;
        for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous[i], nullptr);
        std::free(old);
        return;
    }
    char* copy = strdup(path);
    if (copy == nullptr) return;  // without memory for it, an interrupted write may leave the file
    interruptedRemoves = copy;
    if (old != nullptr) {
        std::free(old);
        return;
    }
    struct sigaction handler = {};
    handler.sa_handler = RemoveAndEnd;
    sigemptyset(&handler.sa_mask);
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &handler, &previous[i]);
}

bool NativeWriteToFile(FileHandle file, const void* data, uint32_t length, uint32_t* written)
{
    uint32_t total = 0;
    while (total < length) {
        ssize_t put = write(static_cast<int>(file), static_cast<const char*>(data) + total, length - total);
        if (put < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (put == 0) break;
        total += static_cast<uint32_t>(put);
    }
    *written = total;
    return total == length;
}

bool NativeFlushFileToDisk(FileHandle file) { return fsync(static_cast<int>(file)) == 0; }

void CloseFile(FileHandle file) { close(static_cast<int>(file)); }

bool IsExistingFolder(const char* path)
{
    struct stat info;
    int saved = errno;
    bool folder = stat(path, &info) == 0 && S_ISDIR(info.st_mode);
    errno = saved;
    return folder;
}

bool IsExistingRegularFile(const char* path)
{
    struct stat info;
    int saved = errno;
    bool regular = stat(path, &info) == 0 && S_ISREG(info.st_mode);
    errno = saved;
    return regular;
}

std::string AbsolutePathOf(const char* path)
{
    if (path[0] == '/') return path;
    std::unique_ptr<char, void (*)(void*)> here(getcwd(nullptr, 0), std::free);
    if (here == nullptr) return path;
    std::string folder = here.get();
    std::string relative = path;
    while (relative.compare(0, 2, "./") == 0) relative.erase(0, 2);
    return folder + (folder.back() == '/' ? "" : "/") + relative;
}

std::string ResolvedPathOf(const char* path)
{
    std::unique_ptr<char, void (*)(void*)> full(realpath(path, nullptr), std::free);
    return full != nullptr ? std::string(full.get()) : std::string(path);
}

FileHandle StandardInputFile() { return STDIN_FILENO; }

FileHandle StandardOutputFile() { return STDOUT_FILENO; }

bool IsTerminalFile(FileHandle file) { return isatty(static_cast<int>(file)) != 0; }

bool IsSameOpenFile(FileHandle file, const char* path)
{
    struct stat first, second;
    int saved = errno;
    bool same = fstat(static_cast<int>(file), &first) == 0 && stat(path, &second) == 0 &&
                first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    errno = saved;
    return same;
}

bool IsSameFile(const char* a, const char* b)
{
    struct stat first, second;
    int saved = errno;
    bool same = stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
                first.st_ino == second.st_ino;
    errno = saved;
    return same;
}

// The folder a path names a file in: "." for a bare name.
static std::string FolderOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return ".";
    return slash == path ? "/" : std::string(path, static_cast<size_t>(slash - path));
}

std::string OutputIdentity(const char* path)
{
    struct stat info;
    if (stat(path, &info) == 0) {
        return "file " + std::to_string(static_cast<uint64_t>(info.st_dev)) + ":" +
               std::to_string(static_cast<uint64_t>(info.st_ino));
    }
    // Not there yet: the folder it would go into, as the system resolves it, and its name.
    const std::string folder = FolderOf(path);
    const char* slash = std::strrchr(path, '/');
    const std::string name = slash != nullptr ? slash + 1 : path;
    std::unique_ptr<char, void (*)(void*)> real(realpath(folder.c_str(), nullptr), std::free);
    return "path " + std::string(real != nullptr ? real.get() : folder.c_str()) + "/" + name;
}

bool OutputNameFits(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const size_t name = std::strlen(slash != nullptr ? slash + 1 : path);
    if (name <= 255 && std::strlen(path) < PATH_MAX) return true;
    errno = ENAMETOOLONG;
    return false;
}

bool MayFollowOutputLink(const char* path)
{
    struct stat link;
    if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode)) return true;
    const std::string folder = FolderOf(path);
    struct stat where;
    if (stat(folder.c_str(), &where) != 0) return true;  // then nothing can be written there anyway
    if (SharedFolderAllowsLink((where.st_mode & S_ISVTX) != 0, (where.st_mode & S_IWOTH) != 0, where.st_uid,
                               link.st_uid, geteuid())) {
        return true;
    }
    errno = static_cast<int>(kSharedFolderLink);
    return false;
}

TextString WriteTargetOf(const char* path)
{
    // Replacing a link by a file would leave the file it leads to as it was.
    struct stat info;
    if (lstat(path, &info) != 0 || !S_ISLNK(info.st_mode)) return TextString(path);
    std::unique_ptr<char, void (*)(void*)> resolved(realpath(path, nullptr), std::free);
    if (resolved == nullptr) return TextString(path);  // a link that leads nowhere is replaced itself
    return TextString(resolved.get());
}

bool NativeReplaceFileWith(const char* from, const char* to)
{
    TextString folder(to);  // before the rename: once it is done, nothing may fail
    struct stat old;
    if (stat(to, &old) == 0 && S_ISREG(old.st_mode)) chmod(from, old.st_mode & 0777);
    if (rename(from, to) != 0) return false;
    // Make the new name itself durable; a folder that cannot be synced changes nothing.
    char* slash = std::strrchr(const_cast<char*>(folder.Text()), '/');
    if (slash != nullptr) slash[1] = '\0';
    int dir = open(slash != nullptr ? folder.Text() : ".", O_RDONLY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

void NativeDeleteFileAt(const char* path)
{
    int saved = errno;
    unlink(path);
    errno = saved;
}

uint32_t CurrentProcessNumber() { return static_cast<uint32_t>(getpid()); }

// ---- Local clock -----------------------------------------------------------------------

void NativeLocalDateTime(LocalDateTime* now)
{
    struct timespec stamp;
    clock_gettime(CLOCK_REALTIME, &stamp);
    time_t seconds = stamp.tv_sec;
    struct tm local;
    localtime_r(&seconds, &local);
    now->year = static_cast<uint16_t>(local.tm_year + 1900);
    now->month = static_cast<uint16_t>(local.tm_mon + 1);
    now->dayOfWeek = static_cast<uint16_t>(local.tm_wday);
    now->day = static_cast<uint16_t>(local.tm_mday);
    now->hour = static_cast<uint16_t>(local.tm_hour);
    now->minute = static_cast<uint16_t>(local.tm_min);
    now->second = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    now->milliseconds = static_cast<uint16_t>(stamp.tv_nsec / 1000000);
}

int64_t LocalDateTimeToFileTime(const LocalDateTime& when)
{
    // Days since 1970-01-01 of a proleptic Gregorian date (the civil-from-days inverse).
    int64_t y = static_cast<int64_t>(when.year) - (when.month <= 2 ? 1 : 0);
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yearOfEra = y - era * 400;
    int64_t monthIndex = when.month > 2 ? when.month - 3 : when.month + 9;
    int64_t dayOfYear = (153 * monthIndex + 2) / 5 + when.day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    int64_t days = era * 146097 + dayOfEra - 719468;
    int64_t seconds = days * 86400 + when.hour * 3600 + when.minute * 60 + when.second;
    const int64_t kSeconds1601To1970 = 11644473600LL;
    return (seconds + kSeconds1601To1970) * 10000000LL + static_cast<int64_t>(when.milliseconds) * 10000LL;
}

// ---- Per-user settings store ---------------------------------------------------------------
// One file per value under ${XDG_CONFIG_HOME:-$HOME/.config}/QuorviaSoft/gpxtozendro/,
// holding the value's bytes; read into 200 bytes as the registry value is.

static TextString SettingsFolder()
{
    const char* base = std::getenv("XDG_CONFIG_HOME");
    TextString folder;
    if (base != nullptr && base[0] == '/') {
        folder.Assign(base);
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            struct passwd* user = getpwuid(getuid());
            home = user != nullptr ? user->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] == '\0') return TextString();
        folder.Assign(home).Append("/.config");
    }
    return folder.Append("/QuorviaSoft/gpxtozendro/");
}

// Creates every missing folder of the path, as opening the registry key creates it.
static bool MakeFolders(const TextString& folder)
{
    TextString partial(folder);
    char* text = const_cast<char*>(partial.Text());
    for (char* p = text + 1; *p != '\0'; ++p) {
        if (*p != '/') continue;
        *p = '\0';
        if (mkdir(text, 0700) != 0 && errno != EEXIST) return false;
        *p = '/';
    }
    struct stat info;
    return stat(text, &info) == 0 && S_ISDIR(info.st_mode);
}

// The file of one value, with its folders made; false when there is no store to be had.
static bool SettingFile(const char* name, TextString& path)
{
    TextString folder = SettingsFolder();
    if (folder.Length() == 0 || !MakeFolders(folder)) return false;
    path = TextString::Concatenate(folder, name);
    return true;
}

void ReadSetting(const char* name, TextString& out)
{
    out.Clear();
    int saved = errno;
    TextString path;
    // A FIFO put in place of a value must not block the start: it is opened without waiting and
    // then read as missing, as anything else that is not a regular file.
    int fd = SettingFile(name, path) ? open(path.Text(), O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
    if (fd >= 0) {
        // The value whole, whatever its length: one cut or dropped for being long would lose the
        // user's templates.
        struct stat info;
        bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size < (int64_t(1) << 30);
        if (regular) {
            std::string buffer(static_cast<size_t>(info.st_size) + 1, '\0');
            uint32_t got = 0;
            if (ReadFromFile(fd, &buffer[0], static_cast<uint32_t>(buffer.size()), &got)) {
                buffer.resize(got);
                // The line break that an editor or echo puts at the end is not part of the value.
                if (!buffer.empty() && buffer.back() == '\n') buffer.pop_back();
                if (!buffer.empty() && buffer.back() == '\r' && got > buffer.size()) buffer.pop_back();
                out.Assign(buffer.c_str());
            }
        }
        close(fd);
    }
    errno = saved;
}

bool StoreSetting(const char* name, const char* text)
{
    TextString path;
    if (!SettingFile(name, path)) {
        if (errno == 0) errno = ENOENT;  // no home to keep a store in
        return false;
    }
    // A short name of its own beside the value, made where no file or planted link is.
    TextString temporary = TextString::Concatenate(SettingsFolder(), ".set-XXXXXX");
    int fd = mkstemp(const_cast<char*>(temporary.Text()));
    if (fd < 0) return false;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    // Until it has its name, a signal that ends the program removes it.
    RemoveOnInterrupt(temporary.Text());
    uint32_t written = 0;
    uint32_t length = static_cast<uint32_t>(std::strlen(text));
    bool stored = WriteToFile(fd, text, length, &written) && fsync(fd) == 0;
    int code = errno;
    if (close(fd) != 0 && stored) {
        stored = false;
        code = errno;
    }
    if (stored && rename(temporary.Text(), path.Text()) != 0) {
        stored = false;
        code = errno;
    }
    if (!stored) unlink(temporary.Text());
    RemoveOnInterrupt(nullptr);
    errno = code;
    return stored;
}

void WriteSetting(const char* name, const char* text)
{
    int saved = errno;
    StoreSetting(name, text);
    errno = saved;
}

TextString SettingsStoreName() { return SettingsFolder(); }

struct SettingsLock {
    int fd;
};

SettingsLock* LockSettings()
{
    int saved = errno;
    TextString folder = SettingsFolder();
    SettingsLock* lock = nullptr;
    if (folder.Length() > 0 && MakeFolders(folder)) {
        TextString path = TextString::Concatenate(folder, ".lock");
        int fd = open(path.Text(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            int locked;
            while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
            if (locked == 0) {
                lock = new SettingsLock{fd};
            } else {
                close(fd);
            }
        }
    }
    errno = saved;
    return lock;
}

void UnlockSettings(SettingsLock* lock)
{
    if (lock == nullptr) return;
    close(lock->fd);  // and with it the lock
    delete lock;
}

// ---- Device text ------------------------------------------------------------------------------

struct DeviceTextConverter {
    iconv_t toCodePoints;  // the file's encoding to UTF-32
    iconv_t toCodePage;    // UTF-32 to the device's code page
    // The code page's bytes of each character of the Basic Multilingual Plane, found the first
    // time it is met: asking the converter for every character would cost a call apiece. An entry
    // holds the length in its top byte (0: not asked yet) and up to three bytes below it.
    std::vector<uint32_t> known = std::vector<uint32_t>(0x10000, 0);
};

namespace {

// What a code point's bytes in the code page are, by the device's rules: '?' for one the code
// page lacks, and for one whose bytes hold a '|', which would split the point's lines.
void EncodeThroughConverter(iconv_t toCodePage, char32_t point, std::string& out)
{
    unsigned char bytes[4] = {static_cast<unsigned char>(point), static_cast<unsigned char>(point >> 8),
                              static_cast<unsigned char>(point >> 16), static_cast<unsigned char>(point >> 24)};
    char* from = reinterpret_cast<char*>(bytes);
    size_t fromLeft = sizeof bytes;
    char result[16];
    char* put = result;
    size_t putLeft = sizeof result;
    iconv(toCodePage, nullptr, nullptr, nullptr, nullptr);
    if (iconv(toCodePage, &from, &fromLeft, &put, &putLeft) == static_cast<size_t>(-1) || put == result ||
        std::memchr(result, '|', static_cast<size_t>(put - result)) != nullptr) {
        out += '?';
        return;
    }
    out.append(result, static_cast<size_t>(put - result));
}

// Whether the file's encoding reads markup as ASCII does: UTF-16, UTF-32 or UTF-7 named in the
// declaration of an 8-bit file would turn every text into something else.
bool ReadsAsciiAsAscii(iconv_t toCodePoints)
{
    // '+' starts a run of base64 in UTF-7, and '~' and '\\' are no characters of it.
    static const char kSample[] = "<?xml version='1.0'?><a b=\"c\">&#233; | z9 a+b ~\\</a>";
    char32_t points[sizeof kSample];
    char* in = const_cast<char*>(kSample);
    size_t inLeft = sizeof kSample - 1;
    char* out = reinterpret_cast<char*>(points);
    size_t outLeft = sizeof points;
    iconv(toCodePoints, nullptr, nullptr, nullptr, nullptr);
    if (iconv(toCodePoints, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return false;
    iconv(toCodePoints, nullptr, nullptr, nullptr, nullptr);
    if (sizeof points - outLeft != (sizeof kSample - 1) * sizeof(char32_t)) return false;
    for (size_t k = 0; k + 1 < sizeof kSample; ++k) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&points[k]);
        if (b[0] != static_cast<unsigned char>(kSample[k]) || b[1] != 0 || b[2] != 0 || b[3] != 0) return false;
    }
    return true;
}

}  // namespace

DeviceTextConverter* OpenDeviceTextConverter(const char* fileEncoding, const char* codePage)
{
    iconv_t toCodePoints = iconv_open("UTF-32LE", fileEncoding);
    if (toCodePoints == reinterpret_cast<iconv_t>(-1)) return nullptr;
    if (!ReadsAsciiAsAscii(toCodePoints)) {
        iconv_close(toCodePoints);
        return nullptr;
    }
    iconv_t toCodePage = iconv_open(codePage, "UTF-32LE");
    if (toCodePage == reinterpret_cast<iconv_t>(-1)) {
        iconv_close(toCodePoints);
        return nullptr;
    }
    return new DeviceTextConverter{toCodePoints, toCodePage};
}

void CloseDeviceTextConverter(DeviceTextConverter* converter)
{
    if (converter == nullptr) return;
    iconv_close(converter->toCodePoints);
    iconv_close(converter->toCodePage);
    delete converter;
}

static void EncodeUncached(char32_t point, std::string& out, void* toCodePage)
{
    EncodeThroughConverter(static_cast<iconv_t>(toCodePage), point, out);
}

void EncodeDeviceCharacter(char32_t point, std::string& out, void* context)
{
    DeviceTextConverter* converter = static_cast<DeviceTextConverter*>(context);
    EncodeThroughCache(converter->known, point, out, EncodeUncached, converter->toCodePage);
}

void ConvertToDeviceText(const char* begin, const char* end, std::string& out, void* context)
{
    DeviceTextConverter* converter = static_cast<DeviceTextConverter*>(context);
    // Bytes to code points a chunk at a time, so that a long text needs no second copy of itself
    // as code points; a byte that the encoding does not read is one '?'.
    iconv(converter->toCodePoints, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(begin);
    size_t inLeft = static_cast<size_t>(end - begin);
    while (inLeft > 0) {
        char32_t chunk[1024];
        char* put = reinterpret_cast<char*>(chunk);
        size_t putLeft = sizeof chunk;
        size_t done = iconv(converter->toCodePoints, &in, &inLeft, &put, &putLeft);
        const size_t got = (sizeof chunk - putLeft) / sizeof(char32_t);
        for (size_t k = 0; k < got; ++k) {
            const unsigned char* b = reinterpret_cast<const unsigned char*>(&chunk[k]);
            char32_t point = static_cast<char32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
            // '|' separates the point's lines: a blank, before the code page can make it part of
            // another character's bytes.
            EncodeDeviceCharacter(point == U'|' ? U' ' : point, out, converter);
        }
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            out += '?';
            ++in;
            --inLeft;
            iconv(converter->toCodePoints, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

// ---- Desktop ---------------------------------------------------------------------------------

void OpenWithShell(const char* file, const char* folder)
{
#ifdef __APPLE__
    const char* opener = "open";
#else
    const char* opener = "xdg-open";
#endif
    // A relative path names the file from where we stand, not from folder, where the opener
    // starts; made absolute it also cannot be taken for one of the opener's options.
    TextString path(file);
    if (file[0] != '/') {
        std::unique_ptr<char, void (*)(void*)> here(getcwd(nullptr, 0), std::free);
        if (here == nullptr) return;  // no way to name the file from elsewhere
        path = TextString::Concatenate(TextString::Concatenate(TextString(here.get()), "/"), path);
    }
    // The child tells through a pipe why it could not start the opener; a pipe that closes
    // without a word means the opener runs (the pipe closes on exec).
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return;
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        int failure = 0;
        if (folder[0] != '\0' && chdir(folder) != 0) {
            failure = errno;
        } else {
            // An argument vector, never a shell: the path reaches the opener as one word.
            char* const arguments[] = {const_cast<char*>(opener), const_cast<char*>(path.Text()), nullptr};
            execvp(opener, arguments);
            failure = errno;
        }
        ssize_t written = write(report[1], &failure, sizeof failure);
        (void)written;
        _exit(127);
    }
    close(report[1]);
    if (child < 0) {
        close(report[0]);
        PutShown(file, stderr);
        std::fprintf(stderr, ": could not be opened: %s\n", std::strerror(errno));
        return;
    }
    int failure = 0;
    ssize_t got;
    while ((got = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Only the terminal is told: the conversion's outcome stays what it was.
    if (got == static_cast<ssize_t>(sizeof failure)) {
        PutShown(file, stderr);
        std::fprintf(stderr, ": could not be opened: %s could not be started: %s\n", opener, std::strerror(failure));
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        PutShown(file, stderr);
        std::fprintf(stderr, ": could not be opened: %s exited with status %d\n", opener, WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        PutShown(file, stderr);
        std::fprintf(stderr, ": could not be opened: %s ended by signal %d\n", opener, WTERMSIG(status));
    }
}
