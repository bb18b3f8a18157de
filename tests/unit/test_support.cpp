/*
 * Supplies what the tests share: replaced platform services, temporary folders and settings
 * stores, conversion runs, record building and a child-process runner. Each service replacement
 * copies the installed table of functions, exchanges some entries and installs the copy; its
 * destructor puts back just those entries, so replacements of different kinds may overlap in any
 * order. The installed functions are plain functions without an object, so they find theirs
 * through activeRecorder and activeInjector, or read fixedTime. The conversion helpers likewise
 * share lastOutcome, which holds the result of the latest run.
 */
#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// The innermost live recorder. RecordBox and RecordSystemError use it untested, since they are
// installed only while a recorder lives.
BoxRecorder* activeRecorder = nullptr;
// One value for all clocks: the FixedClock built last decides it.
LocalDateTime fixedTime;

int RecordBox(const char* text, const char* caption, uint32_t style)
{
    return activeRecorder->Record(text, caption, style);
}

// A system error is an information box with the path as caption.
void RecordSystemError(const char* text, const char* caption)
{
    // The answer is dropped here, but Record still takes one from the queue if there is one. A
    // test that queues answers must count the system error boxes too.
    activeRecorder->Record(text, caption, kBoxInformation);
}

void ReadFixedTime(LocalDateTime* now) { *now = fixedTime; }

}  // namespace

// Recorders may be nested. The initializer keeps the enclosing recorder before the body makes this
// one active, and the destructor brings it back, so they must end in the reverse order of their
// construction.
BoxRecorder::BoxRecorder() : replaced_(activeRecorder), replacedServices_(InstalledServices())
{
    activeRecorder = this;
    PlatformServices recording = InstalledServices();
    recording.messageBox = RecordBox;
    recording.systemErrorBox = RecordSystemError;
    InstallServices(recording);
}

BoxRecorder::~BoxRecorder()
{
    activeRecorder = replaced_;
    // The boxes go back to what showed them before; other services stay as they are now.
    PlatformServices restored = InstalledServices();
    restored.messageBox = replacedServices_.messageBox;
    restored.systemErrorBox = replacedServices_.systemErrorBox;
    InstallServices(restored);
}

// Queued answers are used first, in the order they were queued. With none left, a yes/no box is
// answered with yes and any other with OK, so a test queues answers only where it wants something
// else.
int BoxRecorder::Record(const char* text, const char* caption, uint32_t style)
{
    boxes_.push_back({text, caption, style});
    if (!answers_.empty()) {
        int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    return (style & kBoxYesNo) ? kAnswerYes : kAnswerOk;
}

void BoxRecorder::QueueAnswer(int answer) { answers_.push_back(answer); }

const std::vector<RecordedBox>& BoxRecorder::Boxes() const { return boxes_; }

#ifndef _WIN32
StandardErrorCapture::StandardErrorCapture()
{
    // Text still buffered belongs to the time before the capture, so it goes out to the old target
    // first.
    std::fflush(stderr);
    char name[] = "/tmp/zendro-stderr-XXXXXX";
    // mkstemp writes the real name over the X's, so the path can be taken only after this call.
    const int file = mkstemp(name);
    path_ = name;
    // Keeps the old standard error open under another number; dup2 closes descriptor 2 before
    // pointing it at the file, and the destructor needs the old target back.
    saved_ = dup(STDERR_FILENO);
    dup2(file, STDERR_FILENO);
    close(file);
}

StandardErrorCapture::~StandardErrorCapture()
{
    // Flushed before the switch back, or the last captured text would come out on the real
    // standard error.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::remove(path_.c_str());
}

std::string StandardErrorCapture::Text() const
{
    // Brings buffered text into the file first. The file is then read through its path with a
    // stream of its own, so the capture goes on undisturbed.
    std::fflush(stderr);
    return ReadFileBytes(path_);
}
#endif

FixedClock::FixedClock(int year, int month, int day, int hour, int minute, int second)
    : replacedServices_(InstalledServices())
{
    // The values follow the order of LocalDateTime, not of the parameters: a field left at 0
    // stands between month and day, and another after the second.
    fixedTime = LocalDateTime{static_cast<uint16_t>(year),
                              static_cast<uint16_t>(month),
                              0,
                              static_cast<uint16_t>(day),
                              static_cast<uint16_t>(hour),
                              static_cast<uint16_t>(minute),
                              static_cast<uint16_t>(second),
                              0};
    PlatformServices fixed = InstalledServices();
    fixed.localDateTime = ReadFixedTime;
    InstallServices(fixed);
}

FixedClock::~FixedClock()
{
    PlatformServices restored = InstalledServices();
    restored.localDateTime = replacedServices_.localDateTime;
    InstallServices(restored);
}

namespace {

// Used untested by the Injected functions, so it must be set while they are installed. Only one
// injector may live at a time: with a second, the replaced functions would be the Injected ones
// again, calling themselves without end.
FileFaultInjector* activeInjector = nullptr;

// The pattern of the Injected functions: Fails() counts the call, then the call either goes on to
// the replaced service or sets the chosen error code and returns a failure. The code is set last,
// so nothing in between can overwrite it.
FileHandle InjectedOpenForReading(const char* path)
{
    if (!activeInjector->Fails(FileOperation::kOpenForReading))
        return activeInjector->Replaced().openFileForReading(path);
    SetLastSystemError(activeInjector->Code());
    return kNoFile;
}

bool InjectedRead(FileHandle file, void* buffer, uint32_t size, uint32_t* delivered)
{
    if (!activeInjector->Fails(FileOperation::kRead))
        return activeInjector->Replaced().readFromFile(file, buffer, size, delivered);
    *delivered = 0;
    // The count was set to 0 as well, so the failure looks like a read that delivered nothing, not
    // a partial one.
    SetLastSystemError(activeInjector->Code());
    return false;
}

FileHandle InjectedCreate(const char* path)
{
    if (!activeInjector->Fails(FileOperation::kCreate)) return activeInjector->Replaced().createNewFileForWriting(path);
    SetLastSystemError(activeInjector->Code());
    return kNoFile;
}

bool InjectedWrite(FileHandle file, const void* data, uint32_t length, uint32_t* written)
{
    if (!activeInjector->Fails(FileOperation::kWrite))
        return activeInjector->Replaced().writeToFile(file, data, length, written);
    *written = 0;
    SetLastSystemError(activeInjector->Code());
    return false;
}

bool InjectedFlush(FileHandle file)
{
    if (!activeInjector->Fails(FileOperation::kFlush)) return activeInjector->Replaced().flushFileToDisk(file);
    SetLastSystemError(activeInjector->Code());
    return false;
}

bool InjectedReplace(const char* from, const char* to)
{
    if (!activeInjector->Fails(FileOperation::kReplace)) return activeInjector->Replaced().replaceFileWith(from, to);
    SetLastSystemError(activeInjector->Code());
    return false;
}

FileState InjectedProbe(const char* path)
{
    if (!activeInjector->Fails(FileOperation::kProbe)) return activeInjector->Replaced().probeFile(path);
    SetLastSystemError(activeInjector->Code());
    // The result is a state and not a success flag, so a failed probe answers that the file holds
    // data; only the error code tells it from a real answer.
    return FileState::kHoldsData;
}

bool InjectedSize(FileHandle file, uint32_t* size)
{
    if (!activeInjector->Fails(FileOperation::kSize)) return activeInjector->Replaced().fileSize32(file, size);
    SetLastSystemError(activeInjector->Code());
    return false;
}

bool InjectedNameFits(const char* path)
{
    if (!activeInjector->Fails(FileOperation::kNameFits)) return activeInjector->Replaced().outputNameFits(path);
    SetLastSystemError(activeInjector->Code());
    return false;
}

bool InjectedFollowLink(const char* path)
{
    if (!activeInjector->Fails(FileOperation::kFollowLink)) return activeInjector->Replaced().mayFollowOutputLink(path);
    SetLastSystemError(activeInjector->Code());
    return false;
}

// While reads are what fails, files are read rather than mapped, so that the reads are made.
bool InjectedMap(FileHandle file, uint32_t size, MappedFile* view)
{
    // Unlike its neighbours this sets no error code, so the injector's code has no effect for
    // kMap. When reads are to fail, the test before || already decides and the map call is not
    // counted.
    if (activeInjector->Kind() == FileOperation::kRead || activeInjector->Fails(FileOperation::kMap)) return false;
    return activeInjector->Replaced().mapFileForReading(file, size, view);
}

}  // namespace

FileFaultInjector::FileFaultInjector(FileOperation kind, int nth, uint32_t code, bool persistent)
    : kind_(kind), nth_(nth), code_(code), persistent_(persistent), replaced_(InstalledServices())
{
    // Set before the services are installed, because the Injected functions use the pointer at
    // once.
    activeInjector = this;
    PlatformServices injected = replaced_;
    injected.openFileForReading = InjectedOpenForReading;
    injected.readFromFile = InjectedRead;
    injected.createNewFileForWriting = InjectedCreate;
    injected.writeToFile = InjectedWrite;
    injected.flushFileToDisk = InjectedFlush;
    injected.replaceFileWith = InjectedReplace;
    injected.probeFile = InjectedProbe;
    injected.fileSize32 = InjectedSize;
    injected.outputNameFits = InjectedNameFits;
    injected.mayFollowOutputLink = InjectedFollowLink;
    injected.mapFileForReading = InjectedMap;
    InstallServices(injected);
}

FileFaultInjector::~FileFaultInjector()
{
    // Only the file operations go back, so that what was installed meanwhile stays.
    PlatformServices restored = InstalledServices();
    restored.openFileForReading = replaced_.openFileForReading;
    restored.readFromFile = replaced_.readFromFile;
    restored.createNewFileForWriting = replaced_.createNewFileForWriting;
    restored.writeToFile = replaced_.writeToFile;
    restored.flushFileToDisk = replaced_.flushFileToDisk;
    restored.replaceFileWith = replaced_.replaceFileWith;
    restored.probeFile = replaced_.probeFile;
    restored.fileSize32 = replaced_.fileSize32;
    restored.outputNameFits = replaced_.outputNameFits;
    restored.mayFollowOutputLink = replaced_.mayFollowOutputLink;
    restored.mapFileForReading = replaced_.mapFileForReading;
    InstallServices(restored);
    // Cleared last, after the Injected functions are out of the table.
    activeInjector = nullptr;
}

bool FileFaultInjector::Fails(FileOperation kind)
{
    // Each kind has its own count, starting at 1, and calls of other kinds are counted without
    // failing. With nth 3, calls 1 and 2 pass and call 3 fails; call 4 passes again, unless
    // persistent is set, when it and all later ones fail. The enum value is the index, so calls_
    // needs room for every kind.
    const int call = ++calls_[static_cast<int>(kind)];
    return kind == kind_ && (call == nth_ || (persistent_ && call > nth_));
}

TemporaryFolder::TemporaryFolder()
{
    // One generator for the process, seeded once, so that successive folders take successive
    // random numbers.
    static std::mt19937_64 random{std::random_device{}()};
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
        std::ostringstream name;
        name << "zendro-test-" << std::hex << random();
        std::filesystem::path candidate = base / name.str();
        // False means that the folder already exists, and the loop tries another name. A real
        // error, such as a missing base folder, throws and so ends the loop.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate.string();
            return;
        }
    }
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    // A test may have taken rights from the folder; without them its entries could not be removed.
    // Only the folder itself is changed, not those inside. Errors are ignored, since a destructor
    // must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string TemporaryFolder::PathOf(const std::string& name) const { return path_ + kPathSeparator + name; }

void MakeFolder(const std::string& path) { std::filesystem::create_directories(path); }

void RemoveAll(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string ReadFileBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty string, just as an empty file does; FileExists
    // tells the two apart. Binary mode keeps line ends as they are stored.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is iterated in no defined order, so the names are sorted to let tests compare
    // whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::string HostPathFromEnvironment(const char* variable)
{
    const char* value = std::getenv(variable);
    // A variable that is set but empty counts as not set.
    if (value == nullptr || value[0] == '\0') return std::string();
    std::string path = value;
#ifdef _WIN32
    // Only a path from the root is changed: "/tmp/a" becomes "Z:\tmp\a", while one that starts
    // with a drive letter stays as it is.
    if (path[0] == '/') {
        std::replace(path.begin(), path.end(), '/', '\\');
        path = "Z:" + path;
    }
#endif
    return path;
}

#include "app/app_state.h"

namespace {

ConversionOutcome lastOutcome;

}  // namespace

void ResetConversionState(std::vector<std::string> templates, int32_t icon)
{
    // No templates means the default five, not an empty list.
    if (templates.empty()) templates = {"<type>", "<name>", "<desc>", "", ""};
    FieldTemplates.Clear();
    for (const std::string& t : templates) FieldTemplates.Add(t.c_str());
    IconNumber = icon;
    // Without this, MissingTagNames and LastOutcome would still report the run of an earlier test.
    lastOutcome = ConversionOutcome();
}

std::vector<std::string> MissingTagNames() { return lastOutcome.missingTags; }

const ConversionOutcome& LastOutcome() { return lastOutcome; }

int ConvertFiles(const std::vector<std::string>& inputs, ConversionChoices choices)
{
    // Without templates of its own a run takes both templates and icon from the globals, so an
    // icon set in choices counts only together with templates.
    if (choices.templates == nullptr) {
        choices.templates = &FieldTemplates;
        choices.icon = IconNumber;
    }
    std::vector<ConversionInput> given;
    // The inputs are passed as pointers into the caller's strings, which outlive the conversion
    // because it ends before this function returns.
    for (const std::string& input : inputs) given.push_back({input.c_str(), nullptr});
    lastOutcome = RunConversion(given, choices);
    return lastOutcome.converted ? 1 : 0;
}

int ConvertFile(const std::string& input, const ConversionChoices& choices) { return ConvertFiles({input}, choices); }

std::string HostPath(const std::string& unixPath)
{
    std::string path = unixPath;
#ifdef _WIN32
    // Changes every path, without the test for a leading slash in HostPathFromEnvironment:
    // "/tmp/a.gpx" becomes "Z:\tmp\a.gpx".
    std::replace(path.begin(), path.end(), '/', '\\');
    path = "Z:" + path;
#endif
    return path;
}

#include <cstring>

WaypointRecord MakeRecord(int32_t x, int32_t y, const std::string& name, int32_t icon, const std::string& category,
                          const std::string& info1, const std::string& info2, const std::string& info3)
{
    WaypointRecord record;
    // Zeroes padding and unused text bytes too. The copies below stop one byte short of each
    // field, so its last byte stays 0: a text that is too long is cut but still ends properly.
    std::memset(&record, 0, sizeof record);
    record.x = x;
    record.y = y;
    record.icon = static_cast<uint16_t>(icon);
    record.kind = kPointRecordKind;
    std::strncpy(record.category, category.c_str(), sizeof record.category - 1);
    std::strncpy(record.pointName, name.c_str(), sizeof record.pointName - 1);
    std::strncpy(record.info1, info1.c_str(), sizeof record.info1 - 1);
    std::strncpy(record.info2, info2.c_str(), sizeof record.info2 - 1);
    std::strncpy(record.info3, info3.c_str(), sizeof record.info3 - 1);
    return record;
}

// Two upper-case digits for each byte with a blank between them: the bytes 10 and 255 give "0A
// FF". No bytes give an empty string.
std::string HexBytes(const uint8_t* bytes, size_t count)
{
    std::string text;
    char hex[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        if (i > 0) text += ' ';
        text += hex;
    }
    return text;
}

#ifdef _WIN32
#include <windows.h>

namespace {
const char kSettingsKeyPath[] = "Software\\QuorviaSoft\\gpxtozendro";
}

// The key is the same for every test of this user, so a fresh store is had by deleting it before
// and after. Test processes that use it must not run side by side.
IsolatedSettingsStore::IsolatedSettingsStore() { RegDeleteKeyA(HKEY_CURRENT_USER, kSettingsKeyPath); }

IsolatedSettingsStore::~IsolatedSettingsStore() { RegDeleteKeyA(HKEY_CURRENT_USER, kSettingsKeyPath); }

bool IsolatedSettingsStore::Exists() const
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

int IsolatedSettingsStore::ValueCount() const
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
    DWORD values = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    return static_cast<int>(values);
}

std::string IsolatedSettingsStore::RawValue(const char* name) const
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::string();
    std::string value(100000, '\0');
    DWORD size = static_cast<DWORD>(value.size());
    // size goes in as the room in the buffer and comes back as the bytes stored. A value larger
    // than the buffer fails and is reported as empty, like a missing one.
    LONG status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value[0]), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return std::string();
    // A stored "14" comes back with size 3 and is cut to 2. Size 0 is tested first, because 0 - 1
    // would wrap to a huge length.
    value.resize(size > 0 ? size - 1 : 0);  // without the stored NUL
    return value;
}
#else
IsolatedSettingsStore::IsolatedSettingsStore()
{
    static TemporaryFolder base;  // one folder per process, a fresh store inside it each time
    static int counter = 0;
    // Only the name is made here, config-1, config-2 and so on. The folder itself is not created,
    // so Exists() is false until something is saved.
    folder_ = base.PathOf("config-" + std::to_string(++counter));
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    hadPrevious_ = previous != nullptr;
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    if (hadPrevious_) previous_ = previous;
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
}

IsolatedSettingsStore::~IsolatedSettingsStore()
{
    if (hadPrevious_) {
        setenv("XDG_CONFIG_HOME", previous_.c_str(), 1);
    } else {
        // A variable that was not set must be removed again, since an empty one is not the same to
        // a program that tests for null.
        unsetenv("XDG_CONFIG_HOME");
    }
    RemoveAll(folder_);
}

bool IsolatedSettingsStore::Exists() const { return FileExists(folder_ + "/QuorviaSoft/gpxtozendro"); }

std::string IsolatedSettingsStore::RawValue(const char* name) const
{
    TextString value;
    // Reads through ReadSetting, as the program does, so this sees the value and not how the file
    // spells it.
    ReadSetting(name, value);
    return value.Text();
}

int IsolatedSettingsStore::ValueCount() const
{
    if (!Exists()) return -1;
    // The lines of the settings file, and the files of single values (Input, and those of the
    // layout of earlier versions); not the temporary files of saves.
    const std::string folder = folder_ + "/QuorviaSoft/gpxtozendro/";
    int count = 0;
    for (const std::string& entry : FolderEntries(folder)) {
        if (entry == "settings") {
            const std::string text = ReadFileBytes(folder + entry);
            for (size_t at = 0; at < text.size();) {
                size_t end = text.find('\n', at);
                // The last line may lack its line end; it then reaches to the end of the text, and
                // at moves past it to end the loop.
                if (end == std::string::npos) end = text.size();
                const std::string line = text.substr(at, end - at);
                // Adds 1 for a line with '=' that is no comment: "# note", "Icon=14" and an empty
                // line count as 1 together.
                count += !line.empty() && line[0] != '#' && line.find('=') != std::string::npos;
                at = end + 1;
            }
        } else {
            // Any other file is one value, unless its name starts with a dot, as those of
            // unfinished saves do.
            count += entry[0] != '.';
        }
    }
    return count;
}
#endif

std::string StoredInput()
{
    TextString value;
    ReadSetting("Input", value);
    return value.Text();
}

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

// Runs body in a forked copy of the process and returns its text, so what it changes in globals or
// the environment is gone afterwards. A failed expectation inside body is lost with the child too,
// so body must put its findings into the text.
std::string ReportFromChild(const std::function<std::string()>& body)
{
    int channel[2];
    if (pipe(channel) != 0) return "no pipe";
    pid_t child = fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        close(channel[0]);
        std::string report = body();
        ssize_t ignored = write(channel[1], report.data(), report.size());
        (void)ignored;
        // _exit skips the destructors of static objects, which the child has as copies. With a
        // normal exit the child would delete the folder that holds the parent's settings stores.
        _exit(0);
    }
    // While the parent held this end open, read would not see the end of the data, and the loop
    // below would wait forever.
    close(channel[1]);
    std::string report;
    char chunk[512];
    // Reads to the end before waiting for the child. The other way round, a report larger than the
    // pipe holds would block both: the child in write, the parent in waitpid.
    for (ssize_t got; (got = read(channel[0], chunk, sizeof chunk)) > 0;)
        report.append(chunk, static_cast<size_t>(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal, as in a crash, still returns what it had written, with this line
    // added so that a comparison fails.
    if (!WIFEXITED(status)) report += "\nchild did not exit normally";
    return report;
}
#endif

PackedTable::PackedTable(const std::vector<WaypointRecord>& records)
{
    for (const WaypointRecord& record : records) {
        // A constructor has no result to report a failure with, so a record that is not added ends
        // in an exception and not in a shorter table.
        if (AddRecord(table_, record) == nullptr) throw std::bad_alloc();
    }
}

std::vector<WaypointRecord> PackedTable::Unpacked() const
{
    std::vector<WaypointRecord> records;
    // Follows the table's present order, so after a split has rearranged the records they come
    // back in the new order.
    for (int32_t i = 0; i < table_.recordCount; ++i) records.push_back(UnpackRecord(*table_.records[i]));
    return records;
}
