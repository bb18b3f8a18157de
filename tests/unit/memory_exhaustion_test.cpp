// Memory running out part-way through a conversion. This suite has a binary of its own: it
// replaces the global operator new and installs services whose heap blocks and output image
// may fail, so that any one allocation can be made to fail, and every allocation
// of a conversion is failed in turn. Each must end with the system's words for memory that
// cannot be had, no output and nothing left beside the input, and leave the program able to
// convert the same file afterwards as if nothing had happened. (The leak checker of the
// sanitizer build also sees what a failed run leaves behind.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/conversion_run.h"
#include "database/database_writer.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

bool armed = false;           // only the conversion's own allocations count, and may fail
long allocationsMade = 0;     // while armed
long failingAllocation = -1;  // the number of the one that fails; -1 for none

bool ThisOneFails() { return armed && allocationsMade++ == failingAllocation; }

void* MallocOrFail(size_t bytes) { return ThisOneFails() ? nullptr : std::malloc(bytes); }
void* ReallocOrFail(void* block, size_t bytes) { return ThisOneFails() ? nullptr : std::realloc(block, bytes); }

void* AllocZeroedOrFail(size_t bytes) { return ThisOneFails() ? nullptr : std::calloc(bytes == 0 ? 1 : bytes, 1); }

}  // namespace

void* operator new(std::size_t bytes)
{
    if (ThisOneFails()) throw std::bad_alloc();
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void* operator new[](std::size_t bytes) { return operator new(bytes); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

// Boxes recorded in fixed storage: recording one must not allocate.
struct Box {
    char text[512];
    char caption[512];
};
Box boxes[8];
int boxCount = 0;

int RecordBox(const char* text, const char* caption, uint32_t)
{
    if (boxCount < 8) {
        std::snprintf(boxes[boxCount].text, sizeof boxes[boxCount].text, "%s", text);
        std::snprintf(boxes[boxCount].caption, sizeof boxes[boxCount].caption, "%s", caption);
    }
    ++boxCount;
    return kAnswerYes;
}

// Two waypoints: one filled the short way, one whose name brings 200 tags into two templates,
// so that they grow into pieces, a few of which its children fill; the rest go missing.
std::string Fixture()
{
    std::string tags;
    for (int i = 0; i < 200; ++i) tags += "<t" + std::to_string(i) + ">";
    return "<?xml version=\"1.0\"?>\n<gpx><metadata><desc>outside</desc></metadata>\n"
           "<wpt lat=\"48.858222\" lon=\"2.294481\"><name>Eiffel</name><type>Tower</type><desc>Paris</desc></wpt>\n"
           "<wpt lat=\"48.8606\" lon=\"2.3376\"><name><![CDATA[" +
           tags +
           "]]></name><t3>three</t3>"
           "<t150>&lt;t7&gt;</t150><t7>seven</t7><ele>35</ele></wpt>\n</gpx>\n";
}

// Converts input into output, which does not exist yet, with one allocation failing.
int ConvertArmed(const std::string& input, const std::string& output, long failing)
{
    std::remove(output.c_str());
    ResetConversionState({"<type>", "<name>", "<cmt> <desc>", "<t3>", "Name: <name> (<ele> m)"});
    const std::vector<ConversionInput> inputs = {{input.c_str(), nullptr}};
    ConversionChoices choices;
    choices.templates = &FieldTemplates;
    choices.icon = IconNumber;
    boxCount = 0;
    allocationsMade = 0;
    failingAllocation = failing;
    armed = true;
    const bool converted = RunConversion(inputs, choices).converted;
    armed = false;
    return converted ? 1 : 0;
}

}  // namespace

TEST(MemoryExhaustion, EveryAllocationOfAConversionMayFail)
{
    IsolatedSettingsStore store;
    TemporaryFolder folder;
    FixedClock clock{2004, 1, 1, 12, 0, 0};
    const std::string input = folder.PathOf("trip.gpx");
    const std::string output = folder.PathOf("trip.zdr");
    WriteFileBytes(input, Fixture());
    PlatformServices seams = InstalledServices();
    const PlatformServices replaced = seams;
    seams.messageBox = RecordBox;
    seams.systemErrorBox = [](const char* text, const char* caption) { RecordBox(text, caption, kBoxInformation); };
    seams.allocateZeroedBlock = AllocZeroedOrFail;
    seams.allocateHeapBlock = MallocOrFail;
    seams.resizeHeapBlock = ReallocOrFail;
    InstallServices(seams);

    // The first run leaves buffers that later runs reuse; the second one counts.
    ASSERT_EQ(1, ConvertArmed(input, output, -1));
    ASSERT_EQ(1, ConvertArmed(input, output, -1));
    const long allocations = allocationsMade;
    ASSERT_GT(allocations, 0) << "the conversion did not allocate through the seams";
    const std::string expected = ReadFileBytes(output);
    ASSERT_EQ(2, boxCount) << "the missing tags, then the created file";

    const std::string outOfMemory = SystemErrorText(OutOfMemoryError()).Text();
    for (long failing = 0; failing < allocations; ++failing) {
        int result = ConvertArmed(input, output, failing);
        ASSERT_GE(boxCount, 1) << "allocation " << failing;
        if (result == 1) {
            // Only the last message may fail once the file is written: then it is not shown.
            EXPECT_EQ(expected, ReadFileBytes(output)) << "allocation " << failing;
            EXPECT_EQ(1, boxCount) << "allocation " << failing;
            std::remove(output.c_str());
            continue;
        }
        EXPECT_EQ(0, result) << "allocation " << failing;
        EXPECT_EQ(outOfMemory, boxes[boxCount - 1].text) << "allocation " << failing;
        // The image is the output's: its memory is reported under the output's name.
        const std::string caption = boxes[boxCount - 1].caption;
        EXPECT_TRUE(caption == input || caption == output) << "allocation " << failing << ": " << caption;
        ASSERT_EQ(std::vector<std::string>{"trip.gpx"}, FolderEntries(folder.Path())) << "allocation " << failing;
    }

    EXPECT_EQ(1, ConvertArmed(input, output, -1));
    EXPECT_EQ(expected, ReadFileBytes(output)) << "a failed run left state behind";
    EXPECT_EQ(2, boxCount);
    InstallServices(replaced);
}
