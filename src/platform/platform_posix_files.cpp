// POSIX systems (Linux): the system's error codes and POSIX calls for the Windows file calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "support/text_utils.h"
// ---- System errors ---------------------------------------------------------------

// Beyond every errno value.
constexpr uint32_t kNotRegularFile = 0x20000001u;
constexpr uint32_t kSameAsInput = 0x20000002u;
constexpr uint32_t kSharedFolderLink = 0x20000003u;
constexpr uint32_t kSettingsBusy = 0x20000004u;
constexpr uint32_t kMappedFileFault = 0x20000005u;

uint32_t LastSystemError() { return static_cast<uint32_t>(errno); }

void SetLastSystemError(uint32_t code) { errno = static_cast<int>(code); }

TextString SystemErrorText(uint32_t code)
{
    if (code == kNotRegularFile) return TextString("not a regular file");
    if (code == kSameAsInput) return TextString("is the input file");
    if (code == kSharedFolderLink) return TextString("not replaced: a link in a shared folder");
    if (code == kSettingsBusy) return TextString("busy: another Zendro Create has held it for seconds");
    if (code == kMappedFileFault)
        return TextString("part of it could not be read: it was cut short, or its disk failed");
    return TextString(std::strerror(static_cast<int>(code)));
}

uint32_t FileTooLargeError() { return EFBIG; }

uint32_t OutOfMemoryError() { return ENOMEM; }

uint32_t DiskFullError() { return ENOSPC; }

uint32_t NotRegularFileError() { return kNotRegularFile; }

uint32_t SameAsInputError() { return kSameAsInput; }

uint32_t SharedFolderLinkError() { return kSharedFolderLink; }

uint32_t SettingsBusyError() { return kSettingsBusy; }

uint32_t MappedFileFaultError() { return kMappedFileFault; }

bool IsNoSuchFileError(uint32_t code) { return code == ENOENT; }

bool IsAlreadyExistsError(uint32_t code) { return code == EEXIST; }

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

FileState NativeProbeFile(const char* path)
{
    struct stat info;
    if (stat(path, &info) != 0) return errno == ENOENT ? FileState::kAbsent : FileState::kHoldsData;
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : static_cast<int>(kNotRegularFile);
        return FileState::kNotRegular;
    }
    return info.st_size == 0 ? FileState::kEmpty : FileState::kHoldsData;
}

bool NativeFileSize32(FileHandle file, uint32_t* size)
{
    struct stat info;
    if (fstat(static_cast<int>(file), &info) != 0) return false;
    const uint64_t bytes = static_cast<uint64_t>(info.st_size);
    *size = bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
    return true;
}

bool NativeBytesLeftInRegularFile(FileHandle file, uint64_t* left)
{
    struct stat info;
    int saved = errno;
    bool regular = fstat(static_cast<int>(file), &info) == 0 && S_ISREG(info.st_mode);
    const off_t at = regular ? lseek(static_cast<int>(file), 0, SEEK_CUR) : -1;
    errno = saved;
    if (!regular) return false;
    *left = at >= 0 && at < info.st_size ? static_cast<uint64_t>(info.st_size - at)
            : at >= 0                    ? 0
                                         : static_cast<uint64_t>(info.st_size);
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

// The paths a signal removes, each prepared before its write begins: the handler may only make
// calls that are safe in a signal, so it neither allocates nor copies. A node is complete before
// it is published at the head, and taken out of the chain before it is freed.
struct InterruptedRemove {
    InterruptedRemove* next;
    char path[1];
};
InterruptedRemove* volatile interruptedRemoves = nullptr;
const int kRemovingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kRemovingSignalCount = sizeof kRemovingSignals / sizeof kRemovingSignals[0];
struct sigaction previousActions[kRemovingSignalCount];

extern "C" void RemoveAndEnd(int signal)
{
    for (InterruptedRemove* node = interruptedRemoves; node != nullptr; node = node->next) unlink(node->path);
    // Then end as the signal would have ended the program.
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    raise(signal);
}

// The signals are caught only while there is something to remove, so that a program without a
// write under way ends as it always would.
void CatchRemovingSignals(bool catching)
{
    if (!catching) {
        for (int i = 0; i < kRemovingSignalCount; ++i) sigaction(kRemovingSignals[i], &previousActions[i], nullptr);
        return;
    }
    struct sigaction handler = {};
    handler.sa_handler = RemoveAndEnd;
    sigemptyset(&handler.sa_mask);
    for (int i = 0; i < kRemovingSignalCount; ++i) sigaction(kRemovingSignals[i], &handler, &previousActions[i]);
}

sigset_t RemovingSignalSet()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : kRemovingSignals) sigaddset(&signals, signal);
    return signals;
}

}  // namespace

void RemoveOnInterrupt(const char* path)
{
    const size_t length = std::strlen(path);
    auto* node = static_cast<InterruptedRemove*>(std::malloc(sizeof(InterruptedRemove) + length));
    if (node == nullptr) return;  // without memory for it, an interrupted write may leave the file
    std::memcpy(node->path, path, length + 1);
    const InterruptsHeld held;  // the handler never sees the chain half made
    node->next = interruptedRemoves;
    if (node->next == nullptr) CatchRemovingSignals(true);
    interruptedRemoves = node;
}

void KeepOnInterrupt(const char* path)
{
    const InterruptsHeld held;
    InterruptedRemove* before = nullptr;
    InterruptedRemove* node = interruptedRemoves;
    while (node != nullptr && std::strcmp(node->path, path) != 0) {
        before = node;
        node = node->next;
    }
    if (node == nullptr) return;
    if (before != nullptr) {
        before->next = node->next;
    } else {
        interruptedRemoves = node->next;
    }
    if (interruptedRemoves == nullptr) CatchRemovingSignals(false);
    std::free(node);
}

namespace {

int interruptsHeld = 0;
sigset_t maskBeforeHolding;

}  // namespace

void HoldInterrupts()
{
    if (interruptsHeld++ > 0) return;
    const sigset_t held = RemovingSignalSet();
    sigprocmask(SIG_BLOCK, &held, &maskBeforeHolding);
}

void LetInterrupts()
{
    if (interruptsHeld == 0 || --interruptsHeld > 0) return;
    sigprocmask(SIG_SETMASK, &maskBeforeHolding, nullptr);
}

void KeepInterruptsFromThisThread()
{
    const sigset_t held = RemovingSignalSet();
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

void IgnoreFileSizeSignal()
{
    // Past the file-size limit a write then fails with EFBIG, which is told and cleaned up like
    // any other failed write, instead of the program ending with its temporary file in place.
    signal(SIGXFSZ, SIG_IGN);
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
        if (put == 0) {
            errno = ENOSPC;  // nothing taken and no error: nothing more will fit
            break;
        }
        total += static_cast<uint32_t>(put);
    }
    *written = total;
    return total == length;
}

bool NativeFlushFileToDisk(FileHandle file) { return fsync(static_cast<int>(file)) == 0; }

void NativeCloseFile(FileHandle file) { close(static_cast<int>(file)); }

// The type bits of what stands at path, links followed; 0 when nothing does. The error code stays.
static mode_t FileTypeAt(const char* path)
{
    struct stat info;
    int saved = errno;
    const mode_t type = stat(path, &info) == 0 ? info.st_mode & S_IFMT : 0;
    errno = saved;
    return type;
}

bool IsExistingFolder(const char* path) { return FileTypeAt(path) == S_IFDIR; }

bool IsExistingRegularFile(const char* path) { return FileTypeAt(path) == S_IFREG; }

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

bool NativeIsSameOpenFile(FileHandle file, const char* path)
{
    struct stat first, second;
    int saved = errno;
    bool same = fstat(static_cast<int>(file), &first) == 0 && stat(path, &second) == 0 &&
                first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    errno = saved;
    return same;
}

bool NativeAreSameOpenFiles(FileHandle a, FileHandle b)
{
    struct stat first, second;
    int saved = errno;
    bool same = fstat(static_cast<int>(a), &first) == 0 && fstat(static_cast<int>(b), &second) == 0 &&
                S_ISREG(first.st_mode) && S_ISREG(second.st_mode) && first.st_dev == second.st_dev &&
                first.st_ino == second.st_ino;
    errno = saved;
    return same;
}

bool NativeIsSameFile(const char* a, const char* b)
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

std::string OutputPlaceOf(const char* path)
{
    const std::string folder = FolderOf(path);
    const char* slash = std::strrchr(path, '/');
    const std::string name = slash != nullptr ? slash + 1 : path;
    int saved = errno;
    std::unique_ptr<char, void (*)(void*)> real(realpath(folder.c_str(), nullptr), std::free);
    errno = saved;
    const std::string resolved = real != nullptr ? real.get() : folder;
    return resolved + (resolved.back() == '/' ? "" : "/") + name;
}

std::string NativeOutputIdentity(const char* path)
{
    struct stat info;
    int saved = errno;
    const bool exists = stat(path, &info) == 0;
    errno = saved;
    if (exists) {
        return "file " + std::to_string(static_cast<uint64_t>(info.st_dev)) + ":" +
               std::to_string(static_cast<uint64_t>(info.st_ino));
    }
    // Not there yet: the folder it would go into, as the system resolves it, and its name.
    return "path " + OutputPlaceOf(path);
}

bool ListFolder(const char* folder, std::vector<std::string>& names)
{
    names.clear();
    int saved = errno;
    DIR* dir = opendir(folder[0] != '\0' ? folder : ".");
    if (dir == nullptr) {
        errno = saved;
        return false;
    }
    while (struct dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    }
    closedir(dir);
    errno = saved;
    return true;
}

bool NativeOutputNameFits(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const size_t name = std::strlen(slash != nullptr ? slash + 1 : path);
    if (name <= 255 && std::strlen(path) < PATH_MAX) return true;
    errno = ENAMETOOLONG;
    return false;
}

bool NativeMayFollowOutputLink(const char* path)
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

TextString NativeWriteTargetOf(const char* path)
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
