// Helpers shared by the unit suites: recorded message boxes, a fixed clock,
// temporary folders and small file helpers that work on both systems.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "model/waypoint_record.h"
#include "app/conversion_run.h"
#include "platform/platform.h"

struct RecordedBox {
    std::string text;
    std::string caption;
    uint32_t style;
};

// While alive, every message box is recorded instead of shown, and answered
// with the next of the queued answers (kAnswerOk / kAnswerYes when none is queued).
// A recorder made while another is alive records in its place until it goes; then the
// other records again, and what was shown before the recorders came is restored last.
class BoxRecorder {
public:
    BoxRecorder();
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;
    void QueueAnswer(int answer);
    const std::vector<RecordedBox>& Boxes() const;
    int Record(const char* text, const char* caption, uint32_t style);

private:
    std::vector<RecordedBox> boxes_;
    std::deque<int> answers_;
    BoxRecorder* replaced_;
    PlatformServices replacedServices_;
};

#ifndef _WIN32
// While alive, what the program writes on standard error goes to a file of its own instead;
// Text() is what came so far.
class StandardErrorCapture {
public:
    StandardErrorCapture();
    ~StandardErrorCapture();
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;
    std::string Text() const;

private:
    int saved_;
    std::string path_;
};
#endif

// While alive, the local clock reads the given time.
class FixedClock {
public:
    FixedClock(int year, int month, int day, int hour, int minute, int second);
    ~FixedClock();
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

private:
    PlatformServices replacedServices_;
};

// The file operations of the services table, by kind, for FileFaultInjector.
enum class FileOperation {
    kOpenForReading,
    kRead,
    kCreate,
    kWrite,
    kFlush,
    kReplace,     // fail with the code
    kProbe,       // ProbeFile: the file cannot be looked at, so it counts as one with data
    kSize,        // FileSize32 fails
    kNameFits,    // OutputNameFits: no file can have the name
    kFollowLink,  // MayFollowOutputLink refuses
    kMap,         // MapFileForReading declines, so the file is read instead
    kKinds
};

// While alive, the nth call (from 1) of one kind of file operation fails as the system would fail
// it, with the given code, once or (persistent) from then on; every other call is the one in use
// when it was made. It counts the calls of every kind, so that a test can sweep n over all of a
// conversion's calls. One at a time.
class FileFaultInjector {
public:
    FileFaultInjector(FileOperation kind, int nth, uint32_t code, bool persistent = false);
    ~FileFaultInjector();
    FileFaultInjector(const FileFaultInjector&) = delete;
    FileFaultInjector& operator=(const FileFaultInjector&) = delete;
    int Calls(FileOperation kind) const { return calls_[static_cast<int>(kind)]; }
    // Whether the call now made of this kind fails; counts it.
    bool Fails(FileOperation kind);
    uint32_t Code() const { return code_; }
    FileOperation Kind() const { return kind_; }
    const PlatformServices& Replaced() const { return replaced_; }

private:
    FileOperation kind_;
    int nth_;
    uint32_t code_;
    bool persistent_;
    int calls_[static_cast<int>(FileOperation::kKinds)] = {};
    PlatformServices replaced_;
};

// A new empty folder, removed with everything in it at the end of the test.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    // The folder joined with a name, in the platform's path form.
    std::string PathOf(const std::string& name) const;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

#ifdef _WIN32
constexpr char kPathSeparator[] = "\\";
#else
constexpr char kPathSeparator[] = "/";
#endif

void MakeFolder(const std::string& path);
void RemoveAll(const std::string& path);
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
std::vector<std::string> FolderEntries(const std::string& folder);
// A host path given to a test through the environment, in this program's path form
// (under Wine a Unix path becomes a Z: drive path); empty when the variable is unset.
std::string HostPathFromEnvironment(const char* variable);

// The "Input" value of the settings store (the empty text when there is none).
std::string StoredInput();

#ifndef _WIN32
// Runs body in a forked child and returns the text it reported; a child that did not exit
// normally adds a line saying so. For faults that must not touch the test process (limits,
// rights given up).
std::string ReportFromChild(const std::function<std::string()>& body);
#endif

// Puts the conversion's global state as a fresh run has it: the given templates (the defaults
// when none) and the icon number; no outcome yet.
void ResetConversionState(std::vector<std::string> templates = {}, int32_t icon = 9);
// One input converted as a run of its own, or several merged (choices.outputPath given), with
// the templates and the icon number of the program's globals unless choices name others: 1 when
// the run wrote (or in a dry run would have), else 0. The outcome is kept for the calls below.
int ConvertFile(const std::string& input, const ConversionChoices& choices = ConversionChoices());
int ConvertFiles(const std::vector<std::string>& inputs, ConversionChoices choices);
const ConversionOutcome& LastOutcome();
// The template tags the last conversion found no child for.
std::vector<std::string> MissingTagNames();
// A path given at build time in host form, as this program sees it (a Z: path under Wine).
std::string HostPath(const std::string& unixPath);

// A record as the collection makes it: kind 3, the given position, icon and texts.
WaypointRecord MakeRecord(int32_t x, int32_t y, const std::string& name = "", int32_t icon = 9,
                          const std::string& category = "", const std::string& info1 = "",
                          const std::string& info2 = "", const std::string& info3 = "");
// The records packed into a table, as the collection adds them.
class PackedTable {
public:
    explicit PackedTable(const std::vector<WaypointRecord>& records);
    ~PackedTable() { ReleaseRecords(table_); }
    PackedTable(const PackedTable&) = delete;
    PackedTable& operator=(const PackedTable&) = delete;
    PackedPoint** Records() { return table_.records; }
    int32_t Count() const { return table_.recordCount; }
    // The records back, in the table's order.
    std::vector<WaypointRecord> Unpacked() const;

private:
    WaypointTableData table_;
};
// Bytes as text for comparing with the tables: "00 1F 3F ..."
std::string HexBytes(const uint8_t* bytes, size_t count);

// While alive, the per-user settings store is an empty one of the test's own:
// natively a folder named by XDG_CONFIG_HOME, under Wine the real registry key, deleted before and after.
class IsolatedSettingsStore {
public:
    IsolatedSettingsStore();
    ~IsolatedSettingsStore();
    bool Exists() const;
    // The number of values, or -1 when there is no store yet.
    int ValueCount() const;
    // A value's whole text as stored, past the 200-byte read limit.
    std::string RawValue(const char* name) const;

private:
    std::string folder_;
    std::string previous_;
    bool hadPrevious_ = false;
};
