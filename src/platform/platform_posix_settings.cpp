// Linux and macOS: a folder of small files stands in for the registry key.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "support/text_utils.h"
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

void NativeReadSetting(const char* name, TextString& out)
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

bool NativeStoreSetting(const char* name, const char* text)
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
    KeepOnInterrupt(temporary.Text());
    errno = code;
    return stored;
}

TextString NativeSettingsStoreName() { return SettingsFolder(); }

struct SettingsLock {
    int fd;
};

SettingsLock* NativeLockSettings()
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

void NativeUnlockSettings(SettingsLock* lock)
{
    if (lock == nullptr) return;
    close(lock->fd);  // and with it the lock
    delete lock;
}
