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
#include <fcntl.h>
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
    return ConvertFile(input);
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

#ifdef _WIN32
constexpr uint32_t kNoSuchFile = ERROR_FILE_NOT_FOUND, kReadFault = ERROR_READ_FAULT, kReadOnly = ERROR_WRITE_PROTECT;
#else
constexpr uint32_t kNoSuchFile = ENOENT, kReadFault = EIO, kReadOnly = EROFS;
#endif

}  // namespace

// Each kind of file operation failing as the system would fail it: an input that vanished, a disk
// that fails to read or fills, a folder that has become read-only, a temporary file removed before
// its rename. The run says so in the system's words, naming the right file, and loses nothing.
TEST(Faults, AFailingFileOperationIsNamedAndLosesNothing)
{
    const struct {
        FileOperation kind;
        const char* name;
        uint32_t code;
        bool aboutTheInput;  // the box names the input, not the output
    } cases[] = {
        {FileOperation::kOpenForReading, "input vanished", kNoSuchFile, true},
        {FileOperation::kRead, "read fails", kReadFault, true},
        {FileOperation::kCreate, "folder read-only", kReadOnly, false},
        {FileOperation::kWrite, "disk full", DiskFullError(), false},
        {FileOperation::kReplace, "temporary vanished", kNoSuchFile, false},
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
        int result;
        {
            FileFaultInjector injector(c.kind, 1, c.code, true);
            result = Convert(input);
        }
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

namespace {

// Far apart: a split writes two files.
const char kTwoFarWaypoints[] =
    "<gpx><wpt lat='10' lon='-170'><name>West</name></wpt><wpt lat='10' lon='50'><name>East</name></wpt></gpx>";

// A conversion for the sweep below: its inputs and the files it replaces.
struct SweptRun {
    const char* name;
    std::vector<std::pair<std::string, std::string>> inputs;  // name and text
    std::string output;                                       // --output's name; empty: beside the input
    bool split, merge, fromStandardInput;
    std::vector<std::string> outputs;  // what it writes
};

#ifdef _WIN32
// Standard input read from a file, for as long as it lives.
class StandardInputFrom {
public:
    explicit StandardInputFrom(const std::string& path)
        : previous_(GetStdHandle(STD_INPUT_HANDLE)),
          file_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr))
    {
        SetStdHandle(STD_INPUT_HANDLE, file_);
    }
    ~StandardInputFrom()
    {
        SetStdHandle(STD_INPUT_HANDLE, previous_);
        CloseHandle(file_);
    }

private:
    HANDLE previous_, file_;
};
#else
class StandardInputFrom {
public:
    explicit StandardInputFrom(const std::string& path) : previous_(dup(0))
    {
        const int fd = open(path.c_str(), O_RDONLY);
        dup2(fd, 0);
        close(fd);
    }
    ~StandardInputFrom()
    {
        dup2(previous_, 0);
        close(previous_);
    }

private:
    int previous_;
};
#endif

int RunSwept(const SweptRun& swept, const TemporaryFolder& folder)
{
    ResetConversionState({"", "<name>", "", "", ""});
    ConversionChoices choices;
    choices.replaceWithoutAsking = true;
    choices.split = swept.split;
    const std::string output = swept.output.empty() ? std::string() : folder.PathOf(swept.output);
    choices.outputPath = output.empty() ? nullptr : output.c_str();
    if (swept.fromStandardInput) {
        StandardInputFrom given(folder.PathOf(swept.inputs[0].first));
        return ConvertFile("-", choices);
    }
    std::vector<std::string> inputs;
    for (const auto& input : swept.inputs) inputs.push_back(folder.PathOf(input.first));
    return swept.merge ? ConvertFiles(inputs, choices) : ConvertFile(inputs[0], choices);
}

}  // namespace

// Every call of every kind of file operation of a whole conversion failing in turn, once and from
// then on: each time the inputs stay as they were, each output is either its old file whole or
// the new one, all of them new when the run says it wrote, and nothing is left beside them.
TEST(Faults, EveryFileOperationOfAConversionMayFailAndLosesNothing)
{
    const SweptRun runs[] = {
        {"plain", {{"trip.gpx", kTwoWaypoints}}, "", false, false, false, {"trip.zdr"}},
        {"split", {{"far.gpx", kTwoFarWaypoints}}, "", true, false, false, {"far-1.zdr", "far-2.zdr"}},
        {"merge", {{"a.gpx", kTwoWaypoints}, {"b.gpx", kTwoWaypoints}}, "all.zdr", false, true, false, {"all.zdr"}},
        {"standard input", {{"in.gpx", kTwoWaypoints}}, "in.zdr", false, false, true, {"in.zdr"}},
    };
    const FileOperation kinds[] = {FileOperation::kOpenForReading, FileOperation::kRead,  FileOperation::kCreate,
                                   FileOperation::kWrite,          FileOperation::kFlush, FileOperation::kReplace,
                                   FileOperation::kProbe,          FileOperation::kSize,  FileOperation::kNameFits,
                                   FileOperation::kFollowLink,     FileOperation::kMap};
    for (const SweptRun& swept : runs) {
        IsolatedSettingsStore store;
        TemporaryFolder folder;
        FixedClock clock{2004, 1, 1, 12, 0, 0};
        BoxRecorder recorder;
        for (const auto& input : swept.inputs) WriteFileBytes(folder.PathOf(input.first), input.second);
        auto restoreOld = [&] {
            for (const std::string& output : swept.outputs) WriteFileBytes(folder.PathOf(output), "old " + output);
        };
        restoreOld();
        ASSERT_NE(0, RunSwept(swept, folder)) << swept.name;
        std::vector<std::string> fresh;
        for (const std::string& output : swept.outputs) fresh.push_back(ReadFileBytes(folder.PathOf(output)));
        const std::vector<std::string> entries = FolderEntries(folder.Path());
        for (FileOperation kind : kinds) {
            restoreOld();
            int calls = 0;
            {
                FileFaultInjector counting(kind, INT32_MAX, 0);
                RunSwept(swept, folder);
                calls = counting.Calls(kind);
            }
            for (int nth = 1; nth <= calls; ++nth) {
                for (bool persistent : {false, true}) {
                    restoreOld();
                    int result;
                    {
                        FileFaultInjector injector(kind, nth, kReadFault, persistent);
                        result = RunSwept(swept, folder);
                    }
                    const std::string where = std::string(swept.name) + ", kind " +
                                              std::to_string(static_cast<int>(kind)) + ", call " + std::to_string(nth) +
                                              (persistent ? " on" : "");
                    for (size_t k = 0; k < swept.outputs.size(); ++k) {
                        const std::string bytes = ReadFileBytes(folder.PathOf(swept.outputs[k]));
                        EXPECT_TRUE(bytes == "old " + swept.outputs[k] || bytes == fresh[k]) << where;
                        if (result != 0) {
                            EXPECT_EQ(fresh[k], bytes) << where;
                        }
                    }
                    for (const auto& input : swept.inputs)
                        EXPECT_EQ(input.second, ReadFileBytes(folder.PathOf(input.first))) << where;
                    EXPECT_EQ(entries, FolderEntries(folder.Path())) << where;
                    if (result == 0) {
                        EXPECT_FALSE(LastOutcome().failures.empty()) << where << ": a failure told";
                    }
                }
            }
        }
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
            lines += "templates: " + std::to_string(FieldTemplates.Count()) + " icon " + std::to_string(IconNumber) +
                     "\n";
            SaveSettings();
            int result = Convert(open);
            lines += Describe(result, recorder) + "\nstored: " + StoredInput() + "\n";
        }
        return lines;
    });
    std::string output = folder.PathOf("open.zdr");
    EXPECT_EQ("0\n" + locked + ": " + ErrorText(EACCES) + "\nstored: \n" + "templates: 5 icon 9\n" +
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

// An input cut short once it is mapped, before the walk reaches its end: the walk reads blanks or
// zeros there, and the run tells the input's fault and writes nothing of it, at each length.
TEST(Faults, AnInputCutShortWhileMappedIsToldAndWritesNothing)
{
    IsolatedSettingsStore store;
    TemporaryFolder folder;
    static std::string input;
    static off_t kept;
    input = folder.PathOf("trip.gpx");
    const std::string output = folder.PathOf("trip.zdr");
    std::string whole = "<gpx>\n";
    for (int i = 0; i < 2000; ++i)
        whole += "<wpt lat=\"46.5\" lon=\"8.5\"><name>P" + std::to_string(i) + "</name></wpt>\n";
    whole += "</gpx>\n";
    for (off_t length :
         {off_t(0), off_t(100), static_cast<off_t>(whole.size() / 2), static_cast<off_t>(whole.size() - 1)}) {
        kept = length;
        WriteFileBytes(input, whole);
        WriteFileBytes(output, "old contents");
        BoxRecorder recorder;
        PlatformServices cutting = InstalledServices();
        cutting.mapFileForReading = [](FileHandle file, uint32_t size, MappedFile* view) {
            const bool mapped = SystemServices().mapFileForReading(file, size, view);
            if (mapped) truncate(input.c_str(), kept);
            return mapped;
        };
        const PlatformServices replaced = InstallServices(cutting);
        const int result = Convert(input);
        InstallServices(replaced);
        EXPECT_EQ(0, result) << length;
        ASSERT_EQ(1u, recorder.Boxes().size()) << length;
        EXPECT_EQ(input, recorder.Boxes()[0].caption) << length;
        EXPECT_EQ(ErrorText(MappedFileFaultError()), recorder.Boxes()[0].text) << length;
        EXPECT_EQ("old contents", ReadFileBytes(output)) << length;
    }
}
#endif

namespace {

// Four points, each a file's span from the others: a split writes four files.
std::string FourFarPoints(const std::string& names)
{
    std::string gpx = "<gpx>";
    const char* longitudes[] = {"-170", "-60", "50", "160"};
    for (int k = 0; k < 4; ++k) {
        gpx += std::string("<wpt lat='10' lon='") + longitudes[k] + "'><name>" + names + std::to_string(k + 1) +
               "</name></wpt>";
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
        ASSERT_NE(0, ConvertFile(input, choices));
    }
    std::vector<std::string> oldSet;
    for (const std::string& part : parts) oldSet.push_back(ReadFileBytes(part));
    const std::vector<std::string> entries = FolderEntries(folder.Path());
    WriteFileBytes(input, FourFarPoints("new"));
    // A write of the third part fails, and then the third part's replace: the old set stays whole,
    // or (once renaming has begun) the message says how far it came.
    // A part is written in two pieces (what comes before the blocks, then its one block).
    const struct {
        FileOperation kind;
        int callsPerPart;
        const char* said;
        size_t replaced;
    } cases[] = {
        {FileOperation::kWrite, 2, "Nothing was replaced: part 3 of 4 (%s) could not be written", 0},
        {FileOperation::kFlush, 1, "Nothing was replaced: part 3 of 4 (%s) could not be written", 0},
        {FileOperation::kReplace, 1, "Only parts 1 to 2 of 4 were replaced: part 3 of 4 (%s) could not be written", 2},
    };
    for (const auto& c : cases) {
        // How many calls of the kind the whole run makes, of which the parts' are the last ones.
        int calls = 0;
        {
            BoxRecorder quiet;
            FileFaultInjector counting(c.kind, INT32_MAX, 0);
            ResetConversionState({"", "<name>", "", "", ""});
            ASSERT_NE(0, ConvertFile(input, choices));
            calls = counting.Calls(c.kind);
        }
        for (size_t k = 0; k < parts.size(); ++k) WriteFileBytes(parts[k], oldSet[k]);
        BoxRecorder recorder;
        int result;
        {
            FileFaultInjector injector(c.kind, calls - 2 * c.callsPerPart + 1, DiskFullError());
            ResetConversionState({"", "<name>", "", "", ""});
            result = ConvertFile(input, choices);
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
        ASSERT_NE(0, ConvertFile(input, choices));
    }
    std::vector<std::string> oldSet;
    for (int k = 1; k <= 4; ++k)
        oldSet.push_back(ReadFileBytes(folder + kPathSeparator + "four-" + std::to_string(k) + ".zdr"));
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
    ConversionChoices toDisk = choices;
    const std::string output = folder + kPathSeparator + "four.zdr";
    toDisk.outputPath = output.c_str();
    EXPECT_EQ(0, ConvertFile(big, toDisk));
    ASSERT_FALSE(recorder.Boxes().empty());
    EXPECT_EQ(0u, recorder.Boxes().back().text.find("Nothing was replaced: part ")) << recorder.Boxes().back().text;
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(oldSet[static_cast<size_t>(k - 1)],
                  ReadFileBytes(folder + kPathSeparator + "four-" + std::to_string(k) + ".zdr"));
    }
    EXPECT_EQ(entries, FolderEntries(folder));
    RemoveAll(folder);
}

// The same for a save of the settings: whatever call fails, a later start reads the old settings
// or the new ones, never a mix, and no temporary file stays.
TEST(Faults, EveryFileOperationOfASaveMayFailAndTheSettingsStayWhole)
{
    IsolatedSettingsStore store;
    auto save = [](int32_t icon, const char* name) {
        ResetSettingsToDefaults();
        IconNumber = icon;
        FieldTemplates.ReplaceAt(1, name);
        return SaveSettings();
    };
    auto loaded = [] {
        LoadSettings();
        return std::to_string(IconNumber) + " " + FieldTemplates.ItemAt(1);
    };
    ASSERT_TRUE(save(4, "old <name>"));
    const FileOperation kinds[] = {FileOperation::kCreate, FileOperation::kWrite, FileOperation::kFlush,
                                   FileOperation::kReplace};
    for (FileOperation kind : kinds) {
        int calls = 0;
        {
            FileFaultInjector counting(kind, INT32_MAX, 0);
            save(14, "new <name>");
            calls = counting.Calls(kind);
        }
        for (int nth = 1; nth <= calls; ++nth) {
            for (bool persistent : {false, true}) {
                ASSERT_TRUE(save(4, "old <name>"));
                bool saved;
                {
                    FileFaultInjector injector(kind, nth, kReadFault, persistent);
                    saved = save(14, "new <name>");
                }
                const std::string settings = loaded();
                EXPECT_TRUE(settings == (saved ? "14 new <name>" : "4 old <name>")) << settings;
#ifndef _WIN32
                const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/QuorviaSoft/gpxtozendro";
                EXPECT_EQ(std::vector<std::string>{"settings"}, FolderEntries(folder));
#endif
            }
        }
    }
}
