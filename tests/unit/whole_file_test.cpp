#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/whole_file.h"
#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

struct ReadResult {
    bool gotBuffer;
    std::string bytes;
    int32_t size;
    FileFailure failure;
};

ReadResult ReadAndRelease(const std::string& path)
{
    BoxRecorder recorder;
    int32_t size = -1;
    ReadResult result{false, std::string(), 0, FileFailure()};
    char* buffer = ReadWholeFile(path.c_str(), &size, &result.failure);
    result.gotBuffer = buffer != nullptr;
    result.size = size;
    EXPECT_TRUE(recorder.Boxes().empty()) << "a failure is returned, not shown";
    if (buffer != nullptr) {
        EXPECT_EQ('\0', buffer[size]) << "a NUL follows the file's bytes";
        result.bytes.assign(buffer, static_cast<size_t>(size));
        std::free(buffer);
    }
    return result;
}

}  // namespace

TEST(ReadWholeFile, AMissingFileIsAFailureWithItsPathAndCode)
{
    TemporaryFolder folder;
    std::string path = folder.PathOf("absent.gpx");
    ReadResult result = ReadAndRelease(path);
    EXPECT_FALSE(result.gotBuffer);
    EXPECT_EQ(0, result.size);
    EXPECT_EQ(path, result.failure.path);
    EXPECT_TRUE(IsNoSuchFileError(result.failure.code));
    FileFailure failure;
    EXPECT_EQ(nullptr, ReadWholeFile(path.c_str(), nullptr, &failure)) << "the size destination may be absent";
}

TEST(ReadWholeFile, ContentsAndSizes)
{
    TemporaryFolder folder;
    for (const std::string& bytes :
         {std::string("hello"), std::string("a\0b\0", 4), std::string("x"), std::string(100000, 'z')}) {
        std::string path = folder.PathOf("f.txt");
        WriteFileBytes(path, bytes);
        ReadResult result = ReadAndRelease(path);
        ASSERT_TRUE(result.gotBuffer);
        EXPECT_EQ(static_cast<int32_t>(bytes.size()), result.size);
        EXPECT_EQ(bytes, result.bytes);
        EXPECT_EQ(0u, result.failure.code);
    }
}

TEST(ReadWholeFile, EmptyFileGivesNothingAndNoFailure)
{
    TemporaryFolder folder;
    std::string path = folder.PathOf("empty.gpx");
    WriteFileBytes(path, "");
    ReadResult result = ReadAndRelease(path);
    EXPECT_FALSE(result.gotBuffer);
    EXPECT_EQ(0, result.size);
    EXPECT_EQ(0u, result.failure.code);
}

TEST(ReadWholeFile, FolderIsNoFile)
{
    TemporaryFolder folder;
    ReadResult result = ReadAndRelease(folder.Path());
    EXPECT_FALSE(result.gotBuffer);
    EXPECT_EQ(folder.Path(), result.failure.path);
    EXPECT_NE(0u, result.failure.code);
}

// Mapped or read, a text is the file's bytes with zeros after them, at every size around a page's
// end (where the system's own zeros run out); the sweep passes pages of 4 and of 64 KiB.
TEST(ReadFileText, EverySizeGivesTheBytesAndZerosAfter)
{
    TemporaryFolder folder;
    const std::string path = folder.PathOf("f.gpx");
    bool mappedOnce = false;
    for (size_t page : {size_t(4096), size_t(65536)}) {
        for (size_t size :
             {size_t(1), page - kMappedZeros - 1, page - kMappedZeros, page - 1, page, page + 1, 3 * page - 17}) {
            std::string bytes(size, 'a');
            for (size_t k = 0; k < size; k += 97) bytes[k] = static_cast<char>('<' + k % 7);
            WriteFileBytes(path, bytes);
            FileText text;
            FileFailure failure;
            ASSERT_TRUE(ReadFileText(path.c_str(), text, &failure)) << size;
            ASSERT_EQ(static_cast<int32_t>(size), text.size) << size;
            EXPECT_EQ(bytes, std::string(text.text, size)) << size;
            // A text read into memory has one NUL after it; a mapped one at least kMappedZeros.
            const size_t zeros = text.view.bytes != nullptr ? kMappedZeros : 1;
            EXPECT_EQ(std::string(zeros, '\0'), std::string(text.text + size, zeros)) << size;
            mappedOnce = mappedOnce || text.view.bytes != nullptr;
            EXPECT_FALSE(TakeMappedFileFault(text.view)) << size;
        }
    }
    EXPECT_TRUE(mappedOnce) << "the system maps files";
    FileText empty;
    FileFailure failure;
    WriteFileBytes(path, "");
    EXPECT_TRUE(ReadFileText(path.c_str(), empty, &failure));
    EXPECT_EQ(nullptr, empty.text);
    EXPECT_FALSE(ReadFileText(folder.PathOf("absent.gpx").c_str(), empty, &failure));
    EXPECT_TRUE(IsNoSuchFileError(failure.code));
}

#ifndef _WIN32
// A file cut short while it is mapped: within its last page it reads as zeros, beyond it the bus
// error turns the pages into blanks. Either way the program goes on and the fault is known after.
TEST(ReadFileText, AFileCutShortWhileMappedIsAFaultNotACrash)
{
    TemporaryFolder folder;
    const std::string path = folder.PathOf("f.gpx");
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (size_t kept : {page * 3 + 10, size_t(100), size_t(0)}) {
        WriteFileBytes(path, std::string(page * 6, 'a'));
        FileText text;
        FileFailure failure;
        ASSERT_TRUE(ReadFileText(path.c_str(), text, &failure));
        ASSERT_NE(nullptr, text.view.bytes);
        ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(kept)));
        size_t letters = 0, blanks = 0;
        for (int32_t k = 0; k < text.size; ++k) {
            letters += text.text[k] == 'a';
            blanks += text.text[k] == ' ';
        }
        EXPECT_EQ(kept, letters) << kept;
        EXPECT_GT(blanks, 0u) << "a page past the end read as blanks: " << kept;
        EXPECT_EQ(std::string(kMappedZeros, '\0'), std::string(text.text + text.size, kMappedZeros)) << kept;
        // Pages given back now would read as zeros where there were blanks: they stay.
        ReleaseMappedPages(text.view, text.text, text.text + text.size);
        EXPECT_EQ(blanks, static_cast<size_t>(std::count(text.text, text.text + text.size, ' '))) << kept;
        EXPECT_TRUE(TakeMappedFileFault(text.view)) << kept;
        EXPECT_TRUE(TakeMappedFileFault(text.view)) << "the file is still shorter: " << kept;
    }
}
#else
// A mapped file cannot be cut short; a page its disk fails to give (raised here as the system
// raises it) turns the view into blanks, and the fault is known after.
TEST(ReadFileText, AMappedFileStaysWholeAndAFailedPageIsAFault)
{
    TemporaryFolder folder;
    const std::string path = folder.PathOf("f.gpx");
    WriteFileBytes(path, "<gpx>" + std::string(20000, 'a') + "</gpx>");
    FileText text;
    FileFailure failure;
    ASSERT_TRUE(ReadFileText(path.c_str(), text, &failure));
    ASSERT_NE(nullptr, text.view.bytes);
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    EXPECT_EQ(10u, SetFilePointer(writer, 10, nullptr, FILE_BEGIN));
    EXPECT_FALSE(SetEndOfFile(writer));
    CloseHandle(writer);
    EXPECT_EQ('a', text.text[9000]);
    const ULONG_PTR where[] = {0, reinterpret_cast<ULONG_PTR>(text.text + 9000)};
    RaiseException(EXCEPTION_IN_PAGE_ERROR, 0, 2, where);
    EXPECT_EQ('<', text.text[0]);
    EXPECT_EQ(std::string(static_cast<size_t>(text.size) - 1, ' '),
              std::string(text.text + 1, static_cast<size_t>(text.size) - 1));
    EXPECT_EQ(std::string(kMappedZeros, '\0'), std::string(text.text + text.size, kMappedZeros));
    EXPECT_TRUE(TakeMappedFileFault(text.view));
    EXPECT_FALSE(TakeMappedFileFault(text.view));
}
#endif

TEST(ReadFileText, PagesGivenBackReadAsTheFileAgain)
{
    TemporaryFolder folder;
    const std::string path = folder.PathOf("f.gpx");
    std::string bytes;
    for (int k = 0; bytes.size() < 300000; ++k) bytes += "<wpt n='" + std::to_string(k) + "'/>\n";
    WriteFileBytes(path, bytes);
    FileText text;
    FileFailure failure;
    ASSERT_TRUE(ReadFileText(path.c_str(), text, &failure));
    ASSERT_NE(nullptr, text.view.bytes);
    const auto size = static_cast<size_t>(text.size);
    ASSERT_EQ(bytes, std::string(text.text, size));
    // Parts of pages at either end, the whole text, and the zeros behind it, which stay zeros.
    ReleaseMappedPages(text.view, text.text + 5000, text.text + size - 7000);
    EXPECT_EQ(bytes, std::string(text.text, size));
    ReleaseMappedPages(text.view, text.text, text.text + size + kMappedZeros);
    EXPECT_EQ(bytes, std::string(text.text, size));
    EXPECT_EQ(std::string(kMappedZeros, '\0'), std::string(text.text + size, kMappedZeros));
    EXPECT_FALSE(TakeMappedFileFault(text.view));
    // A text read into memory of its own has no pages to give back.
    FileText read;
    char* block = ReadWholeFile(path.c_str(), nullptr, &failure);
    ASSERT_NE(nullptr, block);
    read.Adopt(block, static_cast<int32_t>(size));
    ReleaseMappedPages(read.view, read.text, read.text + size);
    EXPECT_EQ(bytes, std::string(read.text, size));
}

TEST(WriteWholeFile, WritesExactlyTheDataAndNothingBeside)
{
    TemporaryFolder folder;
    std::string path = folder.PathOf("out.zdr");
    FileFailure failure;
    WriteFileBytes(path, std::string(5000, 'o'));
    ASSERT_TRUE(WriteWholeFile(path.c_str(), "new", 3, &failure));
    EXPECT_EQ("new", ReadFileBytes(path)) << "a longer old file leaves nothing behind the new data";
    ASSERT_TRUE(WriteWholeFile(path.c_str(), "", 0, &failure));
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ("", ReadFileBytes(path));
    EXPECT_EQ(std::vector<std::string>{"out.zdr"}, FolderEntries(folder.Path()));
    EXPECT_EQ(0u, failure.code);
}

TEST(WriteWholeFile, MissingFolderFailsAndTouchesNothing)
{
    TemporaryFolder folder;
    std::string path = folder.PathOf("no-such-folder") + kPathSeparator + "out.zdr";
    FileFailure failure;
    EXPECT_FALSE(WriteWholeFile(path.c_str(), "data", 4, &failure));
    EXPECT_EQ(path, failure.path);
    EXPECT_NE(0u, failure.code);
    EXPECT_TRUE(FolderEntries(folder.Path()).empty());
}

TEST(WriteWholeFile, PathThatIsAFolderIsRefusedAndKept)
{
    TemporaryFolder folder;
    std::string path = folder.PathOf("taken");
    MakeFolder(path);
    FileFailure failure;
    EXPECT_FALSE(WriteWholeFile(path.c_str(), "data", 4, &failure));
    EXPECT_EQ(path, failure.path);
    EXPECT_EQ(std::vector<std::string>{"taken"}, FolderEntries(folder.Path())) << "no temporary file is left";
}

// A write that fails part-way, for real: the old file stays whole and nothing is left beside it.
static void ExpectPartWayFailureKeepsOldFile(const std::string& folder, const std::string& path,
                                             const FileFailure& failure, bool written)
{
    EXPECT_FALSE(written);
    EXPECT_EQ(path, failure.path);
    EXPECT_NE(0u, failure.code);
    EXPECT_EQ("old contents", ReadFileBytes(path));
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
        PlatformServices full = InstalledServices();
        if (atTheFlush) {
            full.flushFileToDisk = FlushOntoAFullDisk;
        } else {
            full.writeToFile = WriteUntilFull;
            bytesBeforeFull = 1024;
        }
        const PlatformServices replaced = InstallServices(full);
        FileFailure failure;
        const bool written = WriteWholeFile(path.c_str(), big.data(), static_cast<int32_t>(big.size()), &failure);
        InstallServices(replaced);
        ExpectPartWayFailureKeepsOldFile(folder.Path(), path, failure, written);
        EXPECT_EQ(DiskFullError(), failure.code) << (atTheFlush ? "at the flush" : "in the write");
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
    std::string big(4 * 1024 * 1024, 'x');
    FileFailure failure;
    const bool written = WriteWholeFile(path.c_str(), big.data(), static_cast<int32_t>(big.size()), &failure);
    ExpectPartWayFailureKeepsOldFile(folder, path, failure, written);
    RemoveAll(folder);
}

#ifndef _WIN32
TEST(WriteWholeFile, ASignalWhileATemporaryFileIsMadeWaitsUntilItIsNamed)
{
    // Raised between the file's making and its naming (as a signal may come from outside there),
    // it ends the program only once the file is named, and so removes it.
    TemporaryFolder folder;
    const std::string path = folder.PathOf(".zdr-held"), named = folder.PathOf("named");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HoldInterrupts();
        HoldInterrupts();
        raise(SIGTERM);
        FileHandle file = CreateNewFileForWriting(path.c_str());
        LetInterrupts();  // still held by the outer pair
        RemoveOnInterrupt(path.c_str());
        CloseFile(CreateNewFileForWriting(named.c_str()));  // not removed: shows how far it came
        LetInterrupts();
        CloseFile(file);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(FileExists(named)) << "the signal came before the file was named";
    EXPECT_FALSE(FileExists(path));
}
#endif

#ifndef _WIN32
TEST(WriteWholeFile, FileSizeLimitKeepsTheOldFile)
{
    TemporaryFolder folder;
    std::string path = folder.PathOf("out.zdr");
    WriteFileBytes(path, "old contents");
    std::string report = ReportFromChild([&] {
        // The limit and the write in a child, so that the test process keeps its own limits.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string big(64 * 1024, 'x');
        FileFailure failure;
        const bool written = WriteWholeFile(path.c_str(), big.data(), static_cast<int32_t>(big.size()), &failure);
        return std::to_string(written) + "\n" + failure.path + "\n" + std::strerror(static_cast<int>(failure.code)) +
               "\n";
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
    ASSERT_EQ(0, symlink("device/out.zdr", path.c_str()));
    FileFailure failure;
    ASSERT_TRUE(WriteWholeFile(path.c_str(), "new", 3, &failure));
    struct stat info;
    ASSERT_EQ(0, lstat(path.c_str(), &info));
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";
    EXPECT_EQ("new", ReadFileBytes(kept));
    ASSERT_EQ(0, stat(kept.c_str(), &info));
    EXPECT_EQ(0640u, info.st_mode & 07777);
    EXPECT_EQ((std::vector<std::string>{"device", "out.zdr"}), FolderEntries(folder.Path()));
    EXPECT_EQ(std::vector<std::string>{"out.zdr"}, FolderEntries(device));

    // A link that leads nowhere is replaced by the file itself.
    const std::string dangling = folder.PathOf("dangling.zdr");
    ASSERT_EQ(0, symlink("nowhere/out.zdr", dangling.c_str()));
    ASSERT_TRUE(WriteWholeFile(dangling.c_str(), "new", 3, &failure));
    ASSERT_EQ(0, lstat(dangling.c_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ("new", ReadFileBytes(dangling));

    // A file kept private stays private once replaced.
    const std::string private_ = folder.PathOf("private.zdr");
    WriteFileBytes(private_, "old contents");
    ASSERT_EQ(0, chmod(private_.c_str(), 0600));
    ASSERT_TRUE(WriteWholeFile(private_.c_str(), "new", 3, &failure));
    ASSERT_EQ(0, stat(private_.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 07777);
}
#endif

#ifdef _WIN32
#include <windows.h>

TEST(ReadWholeFile, FileHeldOpenForWritingIsASharingViolation)
{
    TemporaryFolder folder;
    std::string path = folder.PathOf("busy.gpx");
    WriteFileBytes(path, "<gpx/>");
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    ReadResult result = ReadAndRelease(path);
    CloseHandle(writer);
    EXPECT_FALSE(result.gotBuffer);
    EXPECT_EQ(path, result.failure.path);
    EXPECT_EQ(static_cast<uint32_t>(ERROR_SHARING_VIOLATION), result.failure.code);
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
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<int>(c.state), static_cast<int>(ProbeFile(c.path.c_str()))) << c.path;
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
