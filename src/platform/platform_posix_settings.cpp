// POSIX systems (Linux): a folder of the user's stands in for the registry key.
//
// ${XDG_CONFIG_HOME:-$HOME/.config}/QuorviaSoft/gpxtozendro/ holds the file "settings": one value
// a line, "Name=text", with '\' written "\\" and line breaks "\n" and "\r", so that every byte
// of a value comes back. A store writes the whole file anew beside it and renames it into place,
// so that a reader needs no lock and sees one save or another, never a mix, and no save waits for
// another. "Input", which every conversion stores, has a file of its own, "Input", holding its
// bytes as they are. Earlier versions kept each value in a file of its name: such files are still
// read, for values the settings file does not hold, and a store of a value removes its old file.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "platform/platform.h"
#include "support/text_utils.h"

namespace {

const char kSettingsFile[] = "settings";
const char kInputValue[] = "Input";
const char kTemporaryPrefix[] = ".settings-";

TextString SettingsFolder()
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

// Creates every missing folder of the path, as opening the registry key creates it; only a store
// does, so that reading (a dry run, say) leaves nothing behind.
bool MakeFolders(const TextString& folder)
{
    const std::string path = folder.Text();
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A regular file's whole bytes; false for a missing one and for anything else (a FIFO put in its
// place must not block the start: it is opened without waiting and then read as missing).
bool ReadRegularFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info;
    bool read = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size < (int64_t(1) << 30);
    if (read) {
        bytes.assign(static_cast<size_t>(info.st_size) + 1, '\0');
        uint32_t got = 0;
        read = ReadFromFile(fd, &bytes[0], static_cast<uint32_t>(bytes.size()), &got);
        bytes.resize(read ? got : 0);
    }
    close(fd);
    return read;
}

// The values of the settings file, by name.
std::map<std::string, std::string> ParseSettingsFile(const std::string& text)
{
    std::map<std::string, std::string> values;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();  // an editor's line end; a value's is escaped
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
        std::string value;
        for (size_t k = equals + 1; k < line.size(); ++k) {
            const char next = k + 1 < line.size() ? line[k + 1] : '\0';
            if (line[k] == '\\' && (next == '\\' || next == 'n' || next == 'r')) {
                value += next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
                ++k;
            } else {
                value += line[k];
            }
        }
        values[line.substr(0, equals)] = value;
    }
    return values;
}

std::string EscapedValue(const char* text)
{
    std::string escaped;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\\') {
            escaped += "\\\\";
        } else if (*p == '\n') {
            escaped += "\\n";
        } else if (*p == '\r') {
            escaped += "\\r";
        } else {
            escaped += *p;
        }
    }
    return escaped;
}

// A value in the file of its own name, as earlier versions kept every value and as "Input" is
// kept: its bytes, less the one line break an editor or echo puts at the end.
bool ReadValueFile(const std::string& folder, const char* name, TextString& out)
{
    std::string bytes;
    if (!ReadRegularFile(folder + name, bytes)) return false;
    if (!bytes.empty() && bytes.back() == '\n') {
        bytes.pop_back();
        if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    }
    out.Assign(bytes.c_str());
    return true;
}

// Temporary files that a save killed on the way left: ".settings-PID-XXXXXX" of a process that is
// gone, and the ".set-XXXXXX" of earlier versions once they are a minute old.
void RemoveStaleTemporaries(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    const time_t now = std::time(nullptr);
    while (struct dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        bool stale = false;
        if (name.compare(0, sizeof kTemporaryPrefix - 1, kTemporaryPrefix) == 0) {
            const long pid = std::strtol(name.c_str() + sizeof kTemporaryPrefix - 1, nullptr, 10);
            stale = pid > 0 && pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        } else if (name.size() == 11 && name.compare(0, 5, ".set-") == 0) {
            struct stat info;
            stale = lstat((folder + name).c_str(), &info) == 0 && S_ISREG(info.st_mode) && now - info.st_mtime > 60;
        }
        if (stale) unlink((folder + name).c_str());
    }
    closedir(dir);
}

// The bytes as the whole file at path, through a temporary file beside it that a signal removes,
// each step through the services table; false with errno.
bool ReplaceWhole(const std::string& folder, const std::string& path, const std::string& bytes)
{
    // ".settings-PID-XXXXXX": the process's number tells a later save whether its writer is gone.
    const std::string stem = folder + kTemporaryPrefix + std::to_string(getpid()) + "-";
    std::string temporary;
    FileHandle file = kNoFile;
    uint32_t seed = static_cast<uint32_t>(std::time(nullptr)) * 2654435761u;
    {
        // No signal may end the program between the file's making and its naming for removal.
        const InterruptsHeld held;
        for (int attempt = 0; attempt < 100 && file == kNoFile; ++attempt) {
            temporary = stem;
            for (uint32_t k = 0, value = seed + static_cast<uint32_t>(attempt) * 40503u; k < 6; ++k, value /= 36) {
                temporary += "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36];
            }
            file = CreateNewFileForWriting(temporary.c_str());
            if (file == kNoFile && !IsAlreadyExistsError(LastSystemError())) return false;
        }
        if (file != kNoFile) RemoveOnInterrupt(temporary.c_str());
    }
    if (file == kNoFile) return false;
    uint32_t written = 0;
    bool stored = WriteToFile(file, bytes.data(), static_cast<uint32_t>(bytes.size()), &written) &&
                  FlushFileToDisk(file);
    uint32_t code = LastSystemError();
    CloseFile(file);
    if (stored && !ReplaceFileWith(temporary.c_str(), path.c_str())) {
        stored = false;
        code = LastSystemError();
    }
    if (!stored) DeleteFileAt(temporary.c_str());
    KeepOnInterrupt(temporary.c_str());
    SetLastSystemError(code);
    return stored;
}

}  // namespace

void NativeReadSettings(SettingValue* values, int count)
{
    int saved = errno;
    for (int i = 0; i < count; ++i) values[i].value.Clear();
    const TextString folderText = SettingsFolder();
    if (folderText.Length() > 0) {
        const std::string folder = folderText.Text();
        std::string text;
        // One read of the one file: all of one save.
        const std::map<std::string, std::string> stored = ReadRegularFile(folder + kSettingsFile, text)
                                                              ? ParseSettingsFile(text)
                                                              : std::map<std::string, std::string>();
        for (int i = 0; i < count; ++i) {
            const auto found = std::strcmp(values[i].name, kInputValue) != 0 ? stored.find(values[i].name)
                                                                             : stored.end();
            if (found != stored.end()) {
                values[i].value.Assign(found->second.c_str());
            } else {
                ReadValueFile(folder, values[i].name, values[i].value);
            }
        }
    }
    errno = saved;
}

bool NativeStoreSettings(const SettingValue* values, int count)
{
    const TextString folderText = SettingsFolder();
    if (folderText.Length() == 0) {
        errno = ENOENT;  // no home to keep a store in
        return false;
    }
    if (!MakeFolders(folderText)) return false;
    const std::string folder = folderText.Text();
    RemoveStaleTemporaries(folder);
    // The unit: what the file holds, with the values given in place.
    std::string text;
    std::map<std::string, std::string> unit;
    if (ReadRegularFile(folder + kSettingsFile, text)) unit = ParseSettingsFile(text);
    bool unitGiven = false;
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(values[i].name, kInputValue) == 0) {
            if (!ReplaceWhole(folder, folder + kInputValue, values[i].value.Text())) return false;
            continue;
        }
        unit[values[i].name] = values[i].value.Text();
        unitGiven = true;
    }
    if (!unitGiven) return true;
    std::string file = "# Zendro Create's settings: Name=text a line, with \\\\, \\n and \\r for '\\', LF and CR\n";
    for (const auto& value : unit) file += value.first + "=" + EscapedValue(value.second.c_str()) + "\n";
    if (!ReplaceWhole(folder, folder + kSettingsFile, file)) return false;
    // The values' files of earlier versions are no longer read.
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(values[i].name, kInputValue) != 0) unlink((folder + values[i].name).c_str());
    }
    return true;
}

TextString NativeSettingsStoreName() { return SettingsFolder(); }
