// Faults around a conversion: the output image's memory, a read-only output folder, an input
// that cannot be read or vanishes while it is read, and a settings store that cannot be written,
// each made by the system where it can be and through the services table everywhere.
// Each must end with the system's words (or the rules' message), the old output whole and
// nothing left beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/conversion_run.h"
#include "app/conversion_settings.h"
#include "database/database_writer.h"
#include "platform/platform.h"
#include "platform/whole_file.h"
#include "test_support.h"
#include "zdr_decoder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const char kTwoWaypoints[] =
    "<gpx>\n"
    "  <wpt lat=\"48.858222\" lon=\"2.294481\"><name>Eiffel</name><type>Tower</type><desc>Paris</desc></wpt>\n"
    "  <wpt lat=\"48.8606\" lon=\"2.3376\"><name>Louvre</name><type>Museum</type><desc>Art</desc></wpt>\n"
    "</gpx>\n";

int Convert(const std::string& input)
{
    ResetConversionState();
    InputPath.Assign(input.c_str());
    return RunConversion();
}

std::string ErrorText(uint32_t code) { return SystemErrorText(code).Text(); }

class FailingImageAllocation {
public:
    FailingImageAllocation() : replaced_(InstalledServices())
    {
        PlatformServices failing = replaced_;
        failing.allocateZeroedBlock = [](size_t) -> void* { return nullptr; };
        InstallServices(failing);
    }
    ~FailingImageAllocation() { InstallServices(replaced_); }
    FailingImageAllocation(const FailingImageAllocation&) = delete;
    FailingImageAllocation& operator=(const FailingImageAllocation&) = delete;

private:
    const PlatformServices replaced_;
};

// The texts a write refused by a read-only folder may carry on this system.
std::vector<std::string> ReadOnlyTexts()
{
#ifdef _WIN32
    return {ErrorText(ERROR_ACCESS_DENIED), ErrorText(ERROR_WRITE_PROTECT)};
#else
    return {ErrorText(EROFS), ErrorText(EACCES)};
#endif
}

bool RunsAsRoot()
{
#ifdef _WIN32
    return false;  // Wine runs with the Unix user's rights; the test runner says when it is root
#else
    return geteuid() == 0;
#endif
}

}  // namespace

TEST(Faults, MemoryForTheImageFailingIsNamedAndKeepsTheOldFile)
{
    IsolatedSettingsStore store;
    TemporaryFolder folder;
    FixedClock clock{2004, 1, 1, 12, 0, 0};
    std::string input = folder.PathOf("trip.gpx");
    std::string output = folder.PathOf("trip.zdr");
    WriteFileBytes(input, kTwoWaypoints);
    WriteFileBytes(output, "old contents");
    BoxRecorder recorder;
    recorder.QueueAnswer(kAnswerYes);
    {
        FailingImageAllocation failing;
        EXPECT_EQ(0, Convert(input));
    }
    ASSERT_EQ(2u, recorder.Boxes().size());
    EXPECT_EQ("Overwrite existing file: " + output, recorder.Boxes()[0].text);
    EXPECT_EQ(ErrorText(OutOfMemoryError()), recorder.Boxes()[1].text);
    EXPECT_EQ(output, recorder.Boxes()[1].caption);
    EXPECT_EQ("old contents", ReadFileBytes(output));
    EXPECT_EQ((std::vector<std::string>{"trip.gpx", "trip.zdr"}), FolderEntries(folder.Path()));
}

// As root the test runner gives a read-only view of a folder (ZENDRO_READONLY_FOLDER) and the
// folder's writable path (ZENDRO_READONLY_SOURCE): permissions alone do not stop root. Otherwise a
// folder without write access does.
TEST(Faults, ReadOnlyOutputFolderKeepsTheOldFile)
{
    IsolatedSettingsStore store;
    TemporaryFolder scratch;
    std::string folder = HostPathFromEnvironment("ZENDRO_READONLY_FOLDER");
    std::string source = HostPathFromEnvironment("ZENDRO_READONLY_SOURCE");
    if (folder.empty() || source.empty()) {
        if (RunsAsRoot()) GTEST_SKIP() << "as root only a read-only mount stops a write (ZENDRO_READONLY_FOLDER)";
#ifdef _WIN32
        GTEST_SKIP() << "no read-only folder given (ZENDRO_READONLY_FOLDER)";
#else
        folder = source = scratch.PathOf("locked");
        MakeFolder(folder);
#endif
    }
    WriteFileBytes(source + kPathSeparator + "trip.gpx", kTwoWaypoints);
    WriteFileBytes(source + kPathSeparator + "trip.zdr", "old contents");
#ifndef _WIN32
    if (folder == source) chmod(folder.c_str(), 0555);
#endif
    std::string output = folder + kPathSeparator + "trip.zdr";
    std::vector<std::string> before = FolderEntries(folder);
    BoxRecorder recorder;
    recorder.QueueAnswer(kAnswerYes);
    EXPECT_EQ(0, Convert(folder + kPathSeparator + "trip.gpx"));
    ASSERT_EQ(2u, recorder.Boxes().size());
    EXPECT_EQ("Overwrite existing file: " + output, recorder.Boxes()[0].text);
    EXPECT_EQ(output, recorder.Boxes()[1].caption);
    std::vector<std::string> texts = ReadOnlyTexts();
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), recorder.Boxes()[1].text)) << recorder.Boxes()[1].text;
    EXPECT_EQ("old contents", ReadFileBytes(output));
    EXPECT_EQ(before, FolderEntries(folder));
#ifndef _WIN32
    chmod(source.c_str(), 0755);
#endif
    std::remove((source + kPathSeparator + "trip.gpx").c_str());
    std::remove((source + kPathSeparator + "trip.zdr").c_str());
}

namespace {

// One file operation failing through the services table as the system would fail it: a folder
// that has become read-only, an input that vanished or a temporary that was removed before its
// step, a disk that fails to read or fills. Every other operation is the system's own.
enum class FileFault { kInputVanished, kReadFails, kFolderReadOnly, kDiskFull, kTemporaryVanished };
FileFault fault;

#ifdef _WIN32
constexpr uint32_t kNoSuchFile = ERROR_FILE_NOT_FOUND, kReadFault = ERROR_READ_FAULT, kReadOnly = ERROR_WRITE_PROTECT;
#else
constexpr uint32_t kNoSuchFile = ENOENT, kReadFault = EIO, kReadOnly = EROFS;
#endif

FileHandle OpenUnlessVanished(const char* path)
{
    if (fault != FileFault::kInputVanished) return SystemServices().openFileForReading(path);
    SetLastSystemError(kNoSuchFile);
    return kNoFile;
}

bool ReadUnlessFailing(FileHandle file, void* buffer, uint32_t size, uint32_t* delivered)
{
    if (fault != FileFault::kReadFails) return SystemServices().readFromFile(file, buffer, size, delivered);
    SetLastSystemError(kReadFault);
    return false;
}

FileHandle CreateUnlessReadOnly(const char* path)
{
    if (fault != FileFault::kFolderReadOnly) return SystemServices().createNewFileForWriting(path);
    SetLastSystemError(kReadOnly);
    return kNoFile;
}

bool WriteUnlessFull(FileHandle file, const void* data, uint32_t length, uint32_t* written)
{
    if (fault != FileFault::kDiskFull) return SystemServices().writeToFile(file, data, length, written);
    *written = 0;
    SetLastSystemError(DiskFullError());
    return false;
}

bool ReplaceUnlessVanished(const char* from, const char* to)
{
    if (fault != FileFault::kTemporaryVanished) return SystemServices().replaceFileWith(from, to);
    SetLastSystemError(kNoSuchFile);
    return false;
}

}  // namespace

TEST(Faults, AFailingFileOperationIsNamedAndLosesNothing)
{
    const struct {
        FileFault fault;
        const char* name;
        uint32_t code;
        bool aboutTheInput;  // the box names the input, not the output
    } cases[] = {
        {FileFault::kInputVanished, "input vanished", kNoSuchFile, true},
        {FileFault::kReadFails, "read fails", kReadFault, true},
        {FileFault::kFolderReadOnly, "folder read-only", kReadOnly, false},
        {FileFault::kDiskFull, "disk full", DiskFullError(), false},
        {FileFault::kTemporaryVanished, "temporary vanished", kNoSuchFile, false},
    };
    for (const auto& c : cases) {
        IsolatedSettingsStore store;
        TemporaryFolder folder;
        FixedClock clock{2004, 1, 1, 12, 0, 0};
        const std::string input = folder.PathOf("trip.gpx");
        const std::string output = folder.PathOf("trip.zdr");
        WriteFileBytes(input, kTwoWaypoints);
        WriteFileBytes(output, "old contents");
        BoxRecorder recorder;  // answers the overwrite question with Yes
        PlatformServices failing = InstalledServices();
        failing.openFileForReading = OpenUnlessVanished;
        failing.readFromFile = ReadUnlessFailing;
        failing.createNewFileForWriting = CreateUnlessReadOnly;
        failing.writeToFile = WriteUnlessFull;
        failing.replaceFileWith = ReplaceUnlessVanished;
        fault = c.fault;
        const PlatformServices replaced = InstallServices(failing);
        const int result = Convert(input);
        InstallServices(replaced);
        EXPECT_EQ(0, result) << c.name;
        ASSERT_FALSE(recorder.Boxes().empty()) << c.name;
        const RecordedBox& told = recorder.Boxes().back();
        EXPECT_EQ(ErrorText(c.code), told.text) << c.name;
        EXPECT_EQ(c.aboutTheInput ? input : output, told.caption) << c.name;
        for (size_t i = 0; i + 1 < recorder.Boxes().size(); ++i) {
            EXPECT_EQ("Overwrite existing file: " + output, recorder.Boxes()[i].text) << c.name;
        }
        EXPECT_EQ("old contents", ReadFileBytes(output)) << c.name;
        EXPECT_EQ((std::vector<std::string>{"trip.gpx", "trip.zdr"}), FolderEntries(folder.Path())) << c.name;
    }
}

TEST(Faults, InputThatIsAFolderIsNamedInTheSystemsWords)
{
    IsolatedSettingsStore store;
    TemporaryFolder folder;
    std::string input = folder.PathOf("looks-like.gpx");
    MakeFolder(input);
    BoxRecorder recorder;
    EXPECT_EQ(0, Convert(input));
    ASSERT_EQ(1u, recorder.Boxes().size());
    EXPECT_EQ(input, recorder.Boxes()[0].caption);
#ifdef _WIN32
    EXPECT_EQ(ErrorText(ERROR_ACCESS_DENIED), recorder.Boxes()[0].text);
#else
    EXPECT_EQ(ErrorText(EISDIR), recorder.Boxes()[0].text);
#endif
    EXPECT_EQ("", StoredInput());
    EXPECT_EQ(std::vector<std::string>{"looks-like.gpx"}, FolderEntries(folder.Path()));
}

#ifdef _WIN32
// While the program reads its input, others may read it but neither change nor delete it, so it
// cannot vanish or change under the reader.
TEST(Faults, InputCannotVanishWhileItIsRead)
{
    TemporaryFolder folder;
    std::string input = folder.PathOf("trip.gpx");
    WriteFileBytes(input, kTwoWaypoints);
    FileHandle reading = OpenFileForReading(input.c_str());
    ASSERT_NE(kNoFile, reading);
    EXPECT_FALSE(DeleteFileA(input.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    HANDLE writer = CreateFileA(input.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, writer);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    HANDLE reader = CreateFileA(input.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, reader) << "others may still read it";
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    CloseFile(reading);
    EXPECT_TRUE(DeleteFileA(input.c_str()));
}
#else
namespace {

// Runs body in a child process that, as root, first gives up root for the "nobody" account:
// permissions do not stop root.
std::string InChildWithoutRoot(const std::function<std::string()>& body)
{
    return ReportFromChild([&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return std::string("could not give up root");
        return body();
    });
}

std::string Describe(int result, const BoxRecorder& recorder)
{
    std::string text = std::to_string(result);
    for (const RecordedBox& box : recorder.Boxes()) text += "\n" + box.caption + ": " + box.text;
    return text;
}

}  // namespace

// The same child also finds the settings store unwritable (it belongs to the test's own user): the
// run goes on silently with the defaults and nothing is stored.
TEST(Faults, UnreadableInputAndUnwritableSettingsStore)
{
    IsolatedSettingsStore store;
    std::string storeFolder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/QuorviaSoft/gpxtozendro";
    MakeFolder(std::string(std::getenv("XDG_CONFIG_HOME")) + "/QuorviaSoft");
    MakeFolder(storeFolder);  // the store, which the child may not write
    chmod(storeFolder.c_str(), 0500);
    TemporaryFolder folder;
    chmod(folder.Path().c_str(), 0777);
    std::string locked = folder.PathOf("locked.gpx");
    std::string open = folder.PathOf("open.gpx");
    WriteFileBytes(locked, kTwoWaypoints);
    WriteFileBytes(open, kTwoWaypoints);
    chmod(locked.c_str(), 0);
    chmod(open.c_str(), 0644);
    std::string report = InChildWithoutRoot([&] {
        std::string lines;
        {
            BoxRecorder recorder;
            int result = Convert(locked);
            lines += Describe(result, recorder) + "\nstored: " + StoredInput() + "\n";
        }
        {
            BoxRecorder recorder;
            FixedClock clock{2004, 1, 1, 12, 0, 0};
            LoadSettings();
            lines += "templates: " + std::to_string(FieldTemplates.Count()) + " icon " + std::to_string(IconNumber) + "\n";
            SaveSettings();
            int result = Convert(open);
            lines += Describe(result, recorder) + "\nstored: " + StoredInput() + "\n";
        }
        return lines;
    });
    std::string output = folder.PathOf("open.zdr");
    EXPECT_EQ("0\n" + locked + ": " + ErrorText(EACCES) + "\nstored: \n" +
                  "templates: 5 icon 9\n" +
                  "1\nZendro Create: Created File (" + output + " - 2 Points)\nstored: \n",
              report);
    std::string bytes = ReadFileBytes(output);
    DecodedDatabase decoded = DecodeDatabase(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_TRUE(decoded.violations.empty());
    EXPECT_EQ(2u, decoded.points.size());
    chmod(storeFolder.c_str(), 0700);
    EXPECT_EQ(0, store.ValueCount()) << "nothing was stored by the child";
}

// Another process cuts, rewrites and removes the input while conversions read it. Each run must
// end with a file the decoder accepts and the count it names, or with one of the rules' messages
// or the system's words, and never leave a temporary file behind.
TEST(Faults, InputChangingAndVanishingWhileItIsRead)
{
    IsolatedSettingsStore store;
    TemporaryFolder folder;
    std::string input = folder.PathOf("moving.gpx");
    std::string output = folder.PathOf("moving.zdr");
    std::string whole = "<gpx>\n";
    for (int i = 0; i < 3000; ++i) {
        whole += "<wpt lat=\"46." + std::to_string(i) + "\" lon=\"8.5\"><name>Point " + std::to_string(i) +
                 "</name><type>T</type><desc>" + std::string(60, 'd') + "</desc></wpt>\n";
    }
    whole += "</gpx>\n";
    WriteFileBytes(input, whole);
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        for (unsigned round = 0; !stop; ++round) {
            switch (round % 4) {
            case 0: truncate(input.c_str(), static_cast<off_t>(round * 7919 % whole.size())); break;
            case 1: WriteFileBytes(input, whole); break;
            case 2: unlink(input.c_str()); break;
            default: WriteFileBytes(input, whole.substr(0, whole.size() / 2)); break;
            }
            // The whole file stays longest, so that many runs also read it whole.
            std::this_thread::sleep_for(std::chrono::microseconds(round % 4 == 1 ? 4000 : 300));
        }
    });
    int written = 0, refused = 0;
    for (int run = 0; run < 150; ++run) {
        BoxRecorder recorder;  // answers the overwrite question with Yes
        int result = Convert(input);
        if (result != 0) {
            ++written;
            std::string bytes = ReadFileBytes(output);
            DecodedDatabase decoded = DecodeDatabase(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            EXPECT_TRUE(decoded.violations.empty());
            ASSERT_FALSE(recorder.Boxes().empty());
            EXPECT_EQ("Created File (" + output + " - " + std::to_string(decoded.points.size()) + " Points)",
                      recorder.Boxes().back().text);
        } else {
            ++refused;
            for (const RecordedBox& box : recorder.Boxes()) {
                bool known = box.caption == input || box.text == "Unable to process file: " + input ||
                             box.text == "No points processed from file: " + input ||
                             box.text.rfind("Overwrite existing file: ", 0) == 0;
                EXPECT_TRUE(known) << box.caption << ": " << box.text;
            }
        }
    }
    stop = true;
    changer.join();
    for (const std::string& name : FolderEntries(folder.Path())) {
        EXPECT_NE(0u, name.rfind(".zdr-", 0)) << name;
    }
    EXPECT_EQ(150, written + refused);
    RecordProperty("written", written);
}
#endif

namespace {

// Four points, each a file's span from the others: a split writes four files.
std::string FourFarPoints(const std::string& names)
{
    std::string gpx = "<gpx>";
    const char* longitudes[] = {"-170", "-60", "50", "160"};
    for (int k = 0; k < 4; ++k) {
        gpx += std::string("<wpt lat='10' lon='") + longitudes[k] + "'><name>" + names + std::to_string(k + 1) + "</name></wpt>";
    }
    return gpx + "</gpx>";
}

}  // namespace

TEST(Faults, ASplitThatFailsPartWayReplacesNothing)
{
    IsolatedSettingsStore store;
    TemporaryFolder folder;
    FixedClock clock{2004, 1, 1, 12, 0, 0};
    const std::string input = folder.PathOf("four.gpx");
    std::vector<std::string> parts;
    for (int k = 1; k <= 4; ++k) parts.push_back(folder.PathOf("four-" + std::to_string(k) + ".zdr"));
    ConversionChoices choices;
    choices.split = true;
    choices.replaceWithoutAsking = true;
    WriteFileBytes(input, FourFarPoints("old"));
    {
        BoxRecorder recorder;
        ResetConversionState({"", "<name>", "", "", ""});
        InputPath.Assign(input.c_str());
        ASSERT_NE(0, RunConversion(choices));
    }
    std::vector<std::string> oldSet;
    for (const std::string& part : parts) oldSet.push_back(ReadFileBytes(part));
    const std::vector<std::string> entries = FolderEntries(folder.Path());
    WriteFileBytes(input, FourFarPoints("new"));
    // A write of the third part fails, and then the third part's replace: the old set stays whole,
    // or (once renaming has begun) the message says how far it came.
    const struct {
        FileOperation kind;
        const char* said;
        size_t replaced;
    } cases[] = {
        {FileOperation::kWrite, "Nothing was replaced: part 3 of 4 (%s) could not be written", 0},
        {FileOperation::kFlush, "Nothing was replaced: part 3 of 4 (%s) could not be written", 0},
        {FileOperation::kReplace, "Only parts 1 to 2 of 4 were replaced: part 3 of 4 (%s) could not be written", 2},
    };
    for (const auto& c : cases) {
        // How many calls of the kind the whole run makes, of which the parts' are the last four.
        int calls = 0;
        {
            BoxRecorder quiet;
            FileFaultInjector counting(c.kind, INT32_MAX, 0);
            ResetConversionState({"", "<name>", "", "", ""});
            InputPath.Assign(input.c_str());
            ASSERT_NE(0, RunConversion(choices));
            calls = counting.Calls(c.kind);
        }
        for (size_t k = 0; k < parts.size(); ++k) WriteFileBytes(parts[k], oldSet[k]);
        BoxRecorder recorder;
        int result;
        {
            FileFaultInjector injector(c.kind, calls - 4 + 3, DiskFullError());
            ResetConversionState({"", "<name>", "", "", ""});
            InputPath.Assign(input.c_str());
            result = RunConversion(choices);
        }
        EXPECT_EQ(0, result);
        ASSERT_EQ(2u, recorder.Boxes().size()) << int(c.kind);
        EXPECT_EQ(parts[2], recorder.Boxes()[0].caption);
        EXPECT_EQ(ErrorText(DiskFullError()), recorder.Boxes()[0].text);
        char said[512];
        std::snprintf(said, sizeof said, c.said, parts[2].c_str());
        EXPECT_EQ(said, recorder.Boxes()[1].text);
        for (size_t k = 0; k < parts.size(); ++k) {
            EXPECT_EQ(k < c.replaced, oldSet[k] != ReadFileBytes(parts[k])) << parts[k] << " " << int(c.kind);
        }
        EXPECT_EQ(entries, FolderEntries(folder.Path())) << "no temporary file stays";
    }
}

// On a disk that fills up part-way through a split, every part written so far is taken back.
TEST(Faults, ASplitOnAFullDiskReplacesNothing)
{
    std::string disk = HostPathFromEnvironment("ZENDRO_SMALL_DISK");
    if (disk.empty()) GTEST_SKIP() << "no small disk given (ZENDRO_SMALL_DISK)";
    IsolatedSettingsStore store;
    const std::string folder = disk + kPathSeparator + "split-test";
    MakeFolder(folder);
    const std::string input = folder + kPathSeparator + "four.gpx";
    WriteFileBytes(input, FourFarPoints("old"));
    ConversionChoices choices;
    choices.split = true;
    choices.replaceWithoutAsking = true;
    {
        BoxRecorder recorder;
        ResetConversionState({"", "<name>", "", "", ""});
        InputPath.Assign(input.c_str());
        ASSERT_NE(0, RunConversion(choices));
    }
    std::vector<std::string> oldSet;
    for (int k = 1; k <= 4; ++k) oldSet.push_back(ReadFileBytes(folder + kPathSeparator + "four-" + std::to_string(k) + ".zdr"));
    const std::vector<std::string> entries = FolderEntries(folder);
    // About 300 KB of entries around each of the four places: the third or the fourth part no
    // longer fits the 1 MiB disk beside the input and the old set.
    std::string gpx = "<gpx>";
    const char* longitudes[] = {"-170", "-60", "50", "160"};
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 2600; ++i) {
            gpx += std::string("<wpt lat='10.") + std::to_string(i) + "' lon='" + longitudes[k] + "'><name>" +
                   std::string(70, 'n') + "</name></wpt>";
        }
    }
    gpx += "</gpx>";
    // The input itself goes elsewhere, so that the disk holds only the outputs.
    TemporaryFolder elsewhere;
    const std::string big = elsewhere.PathOf("four.gpx");
    WriteFileBytes(big, gpx);
    BoxRecorder recorder;
    ResetConversionState({"", "<name>", "", "", ""});
    InputPath.Assign(big.c_str());
    ConversionChoices toDisk = choices;
    const std::string output = folder + kPathSeparator + "four.zdr";
    toDisk.outputPath = output.c_str();
    EXPECT_EQ(0, RunConversion(toDisk));
    ASSERT_FALSE(recorder.Boxes().empty());
    EXPECT_EQ(0u, recorder.Boxes().back().text.find("Nothing was replaced: part ")) << recorder.Boxes().back().text;
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(oldSet[static_cast<size_t>(k - 1)], ReadFileBytes(folder + kPathSeparator + "four-" + std::to_string(k) + ".zdr"));
    }
    EXPECT_EQ(entries, FolderEntries(folder));
    RemoveAll(folder);
}
