// Every corpus file truncated at 50 points and with 50 single bytes changed: the conversion
// must end with an image the decoder accepts or with one of the program's refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "database/database_writer.h"
#include "gpx/collection/waypoint_collection.h"
#include "own_context.h"
#include "platform/whole_file.h"
#include "test_support.h"
#include "zdr_decoder.h"

namespace {

// What the run does with one input, up to the file it would write: "written", or the refusal.
std::string ConvertInMemory(const std::string& text)
{
    OwnContext own;
    const WaypointTableData& table = own.table;
    if (own.Collect(text) == 0) return "unable to process";
    if (table.recordCount == 0) return "no points";
    // Both limits are judged from this one measurement, which the builder then reuses; it is
    // reached just when the table fits, so a null image there is an outcome of its own and fails
    // the test.
    const TableLayout layout = MeasureTable(table.records, table.recordCount);
    if (!layout.fitsOneWindow) return "too far apart";
    if (layout.blockCount > kMostBlocks) return "too many points";
    int32_t size = 0;
    uint8_t* image = BuildDatabaseImage(table.records, table.recordCount, "bad.zdr", &size, layout);
    if (image == nullptr) return "no image for a table that fits";
    DecodedDatabase decoded = DecodeDatabase(image, static_cast<size_t>(size));
    std::free(image);
    if (!decoded.violations.empty()) return "rejected image: " + decoded.violations[0];
    if (decoded.points.size() != static_cast<size_t>(table.recordCount)) return "points lost";
    return "written";
}

// Whole texts are compared, so "points lost" or "rejected image: " with a violation behind it
// fails the test.
bool Acceptable(const std::string& outcome)
{
    return outcome == "written" || outcome == "unable to process" || outcome == "no points" ||
           outcome == "too far apart" || outcome == "too many points";
}

}  // namespace

TEST(BadInput, CorpusFilesTruncatedAndChanged)
{
    FixedClock clock(2004, 1, 1, 12, 0, 0);
    std::mt19937 random(20261222);
    size_t variants = 0;
    for (const auto& entry : std::filesystem::directory_iterator(HostPath(ZENDRO_CORPUS_DIR))) {
        if (entry.path().extension() != ".gpx") continue;
        std::string original = ReadFileBytes(entry.path().string());
        std::string name = entry.path().filename().string();
        for (int k = 0; k < 50; ++k) {
            // The cut keeps k fiftieths: of 1000 bytes, k = 7 leaves 140. k = 0 tries the empty
            // text, and k = 49 still stops short of the whole.
            std::string cut = original.substr(0, original.size() * static_cast<size_t>(k) / 50);
            std::string outcome = ConvertInMemory(cut);
            EXPECT_TRUE(Acceptable(outcome)) << name << " cut at " << cut.size() << ": " << outcome;
            ++variants;
        }
        // Both bounds are inclusive, hence size - 1; for an empty file that would wrap round to
        // the largest size_t, so 0 is used and the loop below runs no round.
        std::uniform_int_distribution<size_t> position(0, original.empty() ? 0 : original.size() - 1);
        std::uniform_int_distribution<int> byte(0, 255);
        for (int k = 0; k < 50 && !original.empty(); ++k) {
            std::string changed = original;
            size_t at = position(random);
            changed[at] = static_cast<char>(byte(random));
            std::string outcome = ConvertInMemory(changed);
            EXPECT_TRUE(Acceptable(outcome)) << name << " byte " << at << " changed: " << outcome;
            ++variants;
        }
    }
    // A file gives 50 cuts and, unless empty, 50 changes. Seventy files reach 7000 at most, so at
    // least 71 are needed, and a corpus folder without its files cannot pass.
    EXPECT_GT(variants, 7000u);
}
