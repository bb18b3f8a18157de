/*
 * Checks reading a file whole into memory, replacing a file whole, telling what stands at a path,
 * and whether an output name is short enough. A BoxRecorder set up before the call collects the
 * message boxes, so tests can count them and compare caption and text. Writes are made to fail
 * through replaced platform services, a really full disk or a file size limit, and each such test
 * then finds the old contents whole and no other entry in the folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/whole_file.h"
#include "test_support.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

// What a read gave, copied out so that the buffer can be freed before the test looks at it.
struct ReadResult {
    bool gotBuffer;
    std::string bytes;
    int32_t size;
    size_t boxes;
};

ReadResult ReadAndRelease(const std::string& path, int quiet)
{
    BoxRecorder recorder;
    // Starts at a value no file size can have, so a read that stores no size shows up.
    int32_t size = -1;
    char* buffer = ReadWholeFile(path.c_str(), &size, quiet);
    ReadResult result{buffer != nullptr, std::string(), size, recorder.Boxes().size()};
    if (buffer != nullptr) {
        // The buffer is one byte longer than the reported size, so buffer[size] may be read.
        EXPECT_EQ('\0', buffer[size]) << "a NUL follows the file's bytes";
        // Copied by length, not up to the first NUL, so files with zero bytes inside compare
        // whole.
        result.bytes.assign(buffer, static_cast<size_t>(size));
        // The buffer belongs to the caller and is given back with free.
        std::free(buffer);
    }
    return result;
}

}  // namespace

TEST(ReadWholeFile, MissingFileShowsTheSystemTextUnlessQuiet)
{
    TemporaryFolder folder;
    std::string path = folder.PathOf("absent.gpx");
    {
        // This recorder has a scope of its own, so it is gone before ReadAndRelease sets up
        // another.
        BoxRecorder recorder;
        // Starts at 7 to show that a failed read stores 0 and does not just leave the size alone.
        int32_t size = 7;
        EXPECT_EQ(nullptr, ReadWholeFile(path.c_str(), &size, 0));
        EXPECT_EQ(0, size);
        ASSERT_EQ(1u, recorder.Boxes().size());
        EXPECT_EQ(path, recorder.Boxes()[0].caption);
        EXPECT_EQ(kBoxInformation, recorder.Boxes()[0].style);
        // The wording is the system's, so only its presence is checked.
        EXPECT_FALSE(recorder.Boxes()[0].text.empty());
    }
    ReadResult quiet = ReadAndRelease(path, 1);
    EXPECT_FALSE(quiet.gotBuffer);
    EXPECT_EQ(0u, quiet.boxes);
    EXPECT_EQ(nullptr, ReadWholeFile(path.c_str(), nullptr, 1)) << "the size destination may be absent";
}

TEST(ReadWholeFile, ContentsAndSizes)
{
    TemporaryFolder folder;
    const struct {
        std::string bytes;
        // The second row gives its length of 4 explicitly; built from the literal alone, the
        // string would stop at the first zero and hold just "a".
        int quiet;
    } cases[] = {{"hello", 0}, {std::string("a\0b\0", 4), 0}, {"x", 1}, {std::string(100000, 'z'), 0}};
    for (const auto& c : cases) {
        // All rows use the same path, so each one replaces the file of the row before.
        std::string path = folder.PathOf("f.txt");
        WriteFileBytes(path, c.bytes);
        ReadResult result = ReadAndRelease(path, c.quiet);
        ASSERT_TRUE(result.gotBuffer);
        EXPECT_EQ(static_cast<int32_t>(c.bytes.size()), result.size);
        EXPECT_EQ(c.bytes, result.bytes);
        EXPECT_EQ(0u, result.boxes);
    }
}

// An empty file gives a null buffer and size 0, just as a failed read does. What sets the two
// apart is the message box, and with quiet set a caller sees no difference.
TEST(ReadWholeFile, EmptyFileGivesNothingAndNoMessage)
{
    TemporaryFolder folder;
    std::string path = folder.PathOf("empty.gpx");
    WriteFileBytes(path, "");
    for (int quiet : {0, 1}) {
        ReadResult result = ReadAndRelease(path, quiet);
        EXPECT_FALSE(result.gotBuffer);
        EXPECT_EQ(0, result.size);
        EXPECT_EQ(0u, result.boxes);
    }
}

TEST(ReadWholeFile, FolderIsNoFile)
{
    TemporaryFolder folder;
    // Asked without quiet, so the failure has to show exactly one box.
    ReadResult result = ReadAndRelease(folder.Path(), 0);
    EXPECT_FALSE(result.gotBuffer);
    EXPECT_EQ(1u, result.boxes);
}

TEST(WriteWholeFile, WritesExactlyTheDataAndNothingBeside)
{
    TemporaryFolder folder;
    std::string path = folder.PathOf("out.zdr");
    BoxRecorder recorder;
    // 5000 bytes first, then 3: had the file been overwritten in place without being cut, 4997 old
    // bytes would follow "new".
    WriteFileBytes(path, std::string(5000, 'o'));
    ASSERT_NE(0, WriteWholeFile(path.c_str(), "new", 3));
    EXPECT_EQ("new", ReadFileBytes(path)) << "a longer old file leaves nothing behind the new data";
    // Writing no bytes is a success that leaves an empty file, not a deletion.
    ASSERT_NE(0, WriteWholeFile(path.c_str(), "", 0));
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ("", ReadFileBytes(path));
    // The folder listing would show a temporary file left behind.
    EXPECT_EQ(std::vector<std::string>{"out.zdr"}, FolderEntries(folder.Path()));
    EXPECT_TRUE(recorder.Boxes().empty());
}

TEST(WriteWholeFile, MissingFolderShowsTheErrorAndTouchesNothing)
{
    TemporaryFolder folder;
    // The parent folder of the output is missing, and the listing below shows that the write does
    // not create it.
    std::string path = folder.PathOf("no-such-folder") + kPathSeparator + "out.zdr";
    BoxRecorder recorder;
    EXPECT_EQ(0, WriteWholeFile(path.c_str(), "data", 4));
    ASSERT_EQ(1u, recorder.Boxes().size());
    EXPECT_EQ(path, recorder.Boxes()[0].caption);
    EXPECT_TRUE(FolderEntries(folder.Path()).empty());
}

TEST(WriteWholeFile, PathThatIsAFolderIsRefusedAndKept)
{
    TemporaryFolder folder;
    std::string path = folder.PathOf("taken");
    // An empty folder holds the output's name; the write must neither remove it nor put a file in
    // its place.
    MakeFolder(path);
    BoxRecorder recorder;
    EXPECT_EQ(0, WriteWholeFile(path.c_str(), "data", 4));
    ASSERT_EQ(1u, recorder.Boxes().size());
    EXPECT_EQ(path, recorder.Boxes()[0].caption);
    EXPECT_EQ(std::vector<std::string>{"taken"}, FolderEntries(folder.Path())) << "no temporary file is left";
}

// A write that fails part-way, for real: the old file stays whole and nothing is left beside it.
static void ExpectPartWayFailureKeepsOldFile(const std::string& folder, const std::string& path,
                                             const std::vector<RecordedBox>& boxes, int result)
{
    EXPECT_EQ(0, result);
    // An ASSERT that fails here leaves only this function; the calling test goes on.
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(path, boxes[0].caption);
    EXPECT_FALSE(boxes[0].text.empty());
    EXPECT_EQ("old contents", ReadFileBytes(path));
    // The listing must hold the old file alone, so a half-written temporary file fails the check.
    EXPECT_EQ(std::vector<std::string>{"out.zdr"}, FolderEntries(folder));
}

// A disk that fills after the first kilobyte, or whose last flush fails so, through the services
// table: what a full disk does, on any file system and without rights to mount a small one.
namespace {
// Bytes the pretended disk still takes. It goes down with every write, so it must be set again
// before each run.
uint32_t bytesBeforeFull = 0;

// Stands in for the system's write. Given 65536 bytes in one call with 1024 left, it really writes
// 1024, reports that number and fails as a full disk. Given 512 at a time, two calls succeed and
// the third finds no room.
bool WriteUntilFull(FileHandle file, const void* data, uint32_t length, uint32_t* written)
{
    const uint32_t room = length < bytesBeforeFull ? length : bytesBeforeFull;
    uint32_t put = 0;
    if (room > 0 && !SystemServices().writeToFile(file, data, room, &put)) return false;
    // Counts what was really put in the file, which can be less than the room there was.
    bytesBeforeFull -= put;
    *written = put;
    if (put == length) return true;
    // Set after the real write, so that nothing in between can change the code the caller reads.
    SetLastSystemError(DiskFullError());
    return false;
}

// Here all writes succeed and only the flush reports the full disk. The writer has to treat that
// as a failed write too, before it replaces the old file.
bool FlushOntoAFullDisk(FileHandle)
{
    SetLastSystemError(DiskFullError());
    return false;
}
}  // namespace

TEST(WriteWholeFile, ADiskThatFillsPartWayKeepsTheOldFile)
{
    for (bool atTheFlush : {false, true}) {
        TemporaryFolder folder;
        std::string path = folder.PathOf("out.zdr");
        WriteFileBytes(path, "old contents");
        std::string big(64 * 1024, 'x');
        int result;
        // Declared outside the inner block, because the recorder and its list end with that block.
        std::vector<RecordedBox> boxes;
        {
            BoxRecorder recorder;
            // A copy of the table as it stands now, with the recorder already set up, so the run
            // differs from a normal one in a single entry.
            PlatformServices full = InstalledServices();
            if (atTheFlush) {
                full.flushFileToDisk = FlushOntoAFullDisk;
            } else {
                full.writeToFile = WriteUntilFull;
                bytesBeforeFull = 1024;
            }
            const PlatformServices replaced = InstallServices(full);
            result = WriteWholeFile(path.c_str(), big.data(), static_cast<int32_t>(big.size()));
            // The former services go back before anything is checked, so neither the checks nor
            // later tests meet the full disk.
            InstallServices(replaced);
            boxes = recorder.Boxes();
        }
        ExpectPartWayFailureKeepsOldFile(folder.Path(), path, boxes, result);
        // The helper's own ASSERT does not end this test, so the count is checked again before
        // boxes[0] is read.
        ASSERT_EQ(1u, boxes.size());
        // The box shows the text for the very code set by the replaced service, so the error was
        // not lost or overwritten during the cleanup.
        EXPECT_EQ(SystemErrorText(DiskFullError()).Text(), boxes[0].text) << (atTheFlush ? "at the flush" : "in the write");
    }
}

TEST(WriteWholeFile, FullDiskKeepsTheOldFile)
{
    // The test runner mounts a small file system and names it here when it can (as root).
    std::string disk = HostPathFromEnvironment("ZENDRO_SMALL_DISK");
    if (disk.empty()) GTEST_SKIP() << "no small disk given (ZENDRO_SMALL_DISK)";
    std::string folder = disk + kPathSeparator + "full-disk-test";
    MakeFolder(folder);
    std::string path = folder + kPathSeparator + "out.zdr";
    WriteFileBytes(path, "old contents");
    // The test holds only if 4 MiB is more than the small disk has free.
    std::string big(4 * 1024 * 1024, 'x');
    int result;
    std::vector<RecordedBox> boxes;
    {
        BoxRecorder recorder;
        result = WriteWholeFile(path.c_str(), big.data(), static_cast<int32_t>(big.size()));
        boxes = recorder.Boxes();
    }
    ExpectPartWayFailureKeepsOldFile(folder, path, boxes, result);
    // This folder is not a TemporaryFolder, so it is removed by hand.
    RemoveAll(folder);
}

#ifndef _WIN32
TEST(WriteWholeFile, FileSizeLimitKeepsTheOldFile)
{
    TemporaryFolder folder;
    std::string path = folder.PathOf("out.zdr");
    WriteFileBytes(path, "old contents");
    // The child sends its findings back as text, since what it records in memory never reaches
    // this process. SIGXFSZ has to be ignored before the write: by default it ends the process,
    // while ignored it lets the write fail with EFBIG.
    std::string report = ReportFromChild([&] {
        // The limit and the write in a child, so that the test process keeps its own limits.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 4096 bytes, so the write of 65536 bytes must run into it.
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        BoxRecorder recorder;
        std::string big(64 * 1024, 'x');
        int result = WriteWholeFile(path.c_str(), big.data(), static_cast<int32_t>(big.size()));
        // One line for the result, then two for each box. The exact comparison below thus also
        // proves that there was just one box.
        std::string lines = std::to_string(result) + "\n";
        for (const RecordedBox& box : recorder.Boxes()) lines += box.caption + "\n" + box.text + "\n";
        return lines;
    });
    EXPECT_EQ("0\n" + path + "\n" + std::strerror(EFBIG) + "\n", report);
    EXPECT_EQ("old contents", ReadFileBytes(path));
    EXPECT_EQ(std::vector<std::string>{"out.zdr"}, FolderEntries(folder.Path()));
}

TEST(WriteWholeFile, ReplacesWhereALinkLeadsAndKeepsPermissions)
{
    // An output kept elsewhere (on a device, say) behind a link at the expected path.
    TemporaryFolder folder;
    const std::string device = folder.PathOf("device"), path = folder.PathOf("out.zdr");
    MakeFolder(device);
    const std::string kept = device + "/out.zdr";
    WriteFileBytes(kept, "old contents");
    ASSERT_EQ(0, chmod(kept.c_str(), 0640));
    // A relative target is resolved from the folder of the link, so this leads to the file inside
    // device.
    ASSERT_EQ(0, symlink("device/out.zdr", path.c_str()));
    BoxRecorder recorder;
    ASSERT_NE(0, WriteWholeFile(path.c_str(), "new", 3));
    struct stat info;
    // lstat looks at the link itself, where stat would follow it and report the regular file
    // behind it.
    ASSERT_EQ(0, lstat(path.c_str(), &info));
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";
    EXPECT_EQ("new", ReadFileBytes(kept));
    ASSERT_EQ(0, stat(kept.c_str(), &info));
    // The mask drops the bits for the file type and leaves the permission bits.
    EXPECT_EQ(0640u, info.st_mode & 07777);
    EXPECT_EQ((std::vector<std::string>{"device", "out.zdr"}), FolderEntries(folder.Path()));
    // A temporary file could be left beside the link or beside its target, so both folders are
    // listed.
    EXPECT_EQ(std::vector<std::string>{"out.zdr"}, FolderEntries(device));

    // A link that leads nowhere is replaced by the file itself.
    const std::string dangling = folder.PathOf("dangling.zdr");
    ASSERT_EQ(0, symlink("nowhere/out.zdr", dangling.c_str()));
    ASSERT_NE(0, WriteWholeFile(dangling.c_str(), "new", 3));
    ASSERT_EQ(0, lstat(dangling.c_str(), &info));
    // Checked with lstat, so a link that had stayed in place would not pass as a regular file.
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ("new", ReadFileBytes(dangling));

    // A file kept private stays private once replaced.
    const std::string private_ = folder.PathOf("private.zdr");
    WriteFileBytes(private_, "old contents");
    ASSERT_EQ(0, chmod(private_.c_str(), 0600));
    ASSERT_NE(0, WriteWholeFile(private_.c_str(), "new", 3));
    ASSERT_EQ(0, stat(private_.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 07777);
    EXPECT_TRUE(recorder.Boxes().empty());
}
#endif

#ifdef _WIN32
#include <windows.h>

TEST(ReadWholeFile, FileHeldOpenForWritingIsASharingViolation)
{
    TemporaryFolder folder;
    std::string path = folder.PathOf("busy.gpx");
    WriteFileBytes(path, "<gpx/>");
    // A share mode of 0 keeps everyone else from opening the file until this handle is closed, so
    // both reads below have to happen before that.
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    ReadResult result = ReadAndRelease(path, 1);
    {
        BoxRecorder recorder;
        EXPECT_EQ(nullptr, ReadWholeFile(path.c_str(), nullptr, 0));
        ASSERT_EQ(1u, recorder.Boxes().size());
        EXPECT_EQ(path, recorder.Boxes()[0].caption);
        EXPECT_EQ(std::string(SystemErrorText(ERROR_SHARING_VIOLATION).Text()), recorder.Boxes()[0].text);
    }
    // Closed before the test ends, as Windows does not delete a file held open without delete
    // sharing, and the temporary folder still has to be removed.
    CloseHandle(writer);
    EXPECT_FALSE(result.gotBuffer);
    EXPECT_EQ(0u, result.boxes) << "quiet: no box";
}
#endif

// What may be replaced: only a file known to be absent or empty without asking, only a regular
// file at all.
TEST(ProbeFile, TellsAbsentEmptyDataAndWhatIsNoRegularFile)
{
    TemporaryFolder folder;
    WriteFileBytes(folder.PathOf("empty.zdr"), "");
    WriteFileBytes(folder.PathOf("data.zdr"), "x");
    std::filesystem::create_directory(folder.PathOf("folder.zdr"));
    // A file in a folder that does not exist counts as absent, not as an error. On Windows com1
    // and LPT9 are devices even with an extension, while com0, lpt10 and names that merely begin
    // like a device are ordinary, absent files.
    const struct {
        std::string path;
        FileState state;
    } cases[] = {
        {folder.PathOf("absent.zdr"), FileState::kAbsent},
        {folder.PathOf("no folder") + kPathSeparator + "absent.zdr", FileState::kAbsent},
        {folder.PathOf("empty.zdr"), FileState::kEmpty},
        {folder.PathOf("data.zdr"), FileState::kHoldsData},
        {folder.PathOf("folder.zdr"), FileState::kNotRegular},
#ifdef _WIN32
        // Device names, in every folder, in any case, with any extension.
        {folder.PathOf("con.zdr"), FileState::kNotRegular},
        {folder.PathOf("NUL"), FileState::kNotRegular},
        {folder.PathOf("Aux.x.zdr"), FileState::kNotRegular},
        {folder.PathOf("prn .zdr"), FileState::kNotRegular},
        {folder.PathOf("com1.zdr"), FileState::kNotRegular},
        {folder.PathOf("LPT9.zdr"), FileState::kNotRegular},
        {folder.PathOf("com0.zdr"), FileState::kAbsent},
        {folder.PathOf("lpt10.zdr"), FileState::kAbsent},
        {folder.PathOf("console.zdr"), FileState::kAbsent},
        {folder.PathOf("connect.zdr"), FileState::kAbsent},
#else
        {"/dev/null", FileState::kNotRegular},
#endif
    };
    for (const auto& c : cases) EXPECT_EQ(static_cast<int>(c.state), static_cast<int>(ProbeFile(c.path.c_str()))) << c.path;
    EXPECT_STREQ("not a regular file", SystemErrorText(NotRegularFileError()).Text());
}

TEST(OutputNames, ANameNoFileCanHaveIsToldBeforeAnythingIsWritten)
{
    TemporaryFolder folder;
    // The limit is on the name alone, extension included: 251 + 4 = 255 characters fit, 252 + 4 =
    // 256 do not.
    EXPECT_TRUE(OutputNameFits(folder.PathOf(std::string(251, 'n') + ".zdr").c_str()));
    // Cleared first, so that a code found afterwards can only come from the failed check.
    SetLastSystemError(0);
    EXPECT_FALSE(OutputNameFits(folder.PathOf(std::string(252, 'n') + ".zdr").c_str())) << "256 characters";
    EXPECT_NE(0u, LastSystemError()) << "the system's code for a name too long";
}
