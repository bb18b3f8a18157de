/*
 * Builds database images from waypoint records and checks them byte by byte or through
 * DecodeDatabase, which lists the rules an image breaks. The helpers pack the records into a
 * PackedTable, measure it and pass that layout on to the builder or the file writer, so layout and
 * records come from the same table. FixedClock pins the time because the header holds it. The last
 * test damages a good image to check the decoder itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/database_writer.h"
#include "test_support.h"
#include "zdr_decoder.h"

namespace {

// The image of the records, as the writer hands it back.
std::vector<uint8_t> Build(const std::vector<WaypointRecord>& records, const std::string& path)
{
    FixedClock clock(2004, 1, 1, 12, 0, 0);
    PackedTable table(records);
    int32_t size = 0;
    uint8_t* image = BuildDatabaseImage(table.Records(), table.Count(), path.c_str(), &size,
                                        MeasureTable(table.Records(), table.Count()));
    std::vector<uint8_t> bytes;
    // A refused build returns null and so leaves an empty vector, which is what the refusal tests
    // look for. The image is the caller's to free.
    if (image != nullptr) bytes.assign(image, image + size);
    std::free(image);
    return bytes;
}

// Unlike Build, this sets no clock, so a test that compares file bytes must hold a FixedClock of
// its own.
int WriteTable(const std::vector<WaypointRecord>& records, const char* path)
{
    PackedTable table(records);
    FileFailure failure;
    return WriteDatabase(table.Records(), table.Count(), path, MeasureTable(table.Records(), table.Count()), &failure)
               ? 1
               : 0;
}

TableLayout Measure(const std::vector<WaypointRecord>& records)
{
    PackedTable table(records);
    return MeasureTable(table.Records(), table.Count());
}

int32_t Blocks(const std::vector<WaypointRecord>& records)
{
    PackedTable table(records);
    return CountPointBlocks(table.Records(), table.Count());
}

// The map window the info record holds.
MapWindow WindowOf(const std::vector<uint8_t>& file)
{
    // Each caller builds an image of a single block, hence the 1. The four bounds are big-endian:
    // FF CF 47 41 reads as -3193023. Bytes are widened to unsigned before the shift, since a top
    // byte of 0x80 or more shifted by 24 would overflow an int.
    const uint8_t* bounds = file.data() + InfoRecordOffset(1) + kInfoBoundsOffset;
    auto at = [&](int k) {
        return static_cast<int32_t>(static_cast<uint32_t>(bounds[4 * k]) << 24 |
                                    static_cast<uint32_t>(bounds[4 * k + 1]) << 16 |
                                    static_cast<uint32_t>(bounds[4 * k + 2]) << 8 | bounds[4 * k + 3]);
    };
    return MapWindow{at(0), at(1), at(2), at(3)};
}

std::string Hex(const std::vector<uint8_t>& bytes, size_t from, size_t count)
{
    return HexBytes(bytes.data() + from, count);
}

std::vector<std::string> Violations(const std::vector<uint8_t>& bytes)
{
    return DecodeDatabase(bytes.data(), bytes.size()).violations;
}

std::string Zeros(size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) text += i ? " 00" : "00";
    return text;
}

#ifdef _WIN32
const char kTripPath[] = "D:\\gps\\trip.zdr";
#else
const char kTripPath[] = "/gps/trip.zdr";
#endif

std::vector<WaypointRecord> WorkedExample()
{
    return {MakeRecord(1000000, 4000000, "A"), MakeRecord(1002560, 3998720, "B")};
}

}  // namespace

TEST(DatabaseWriter, LocalTimeSecondsCountsLocalTimeAsUtc)
{
    // The last row is 2^32 - 1, the highest value an unsigned 32-bit count can hold; the third is
    // the last second of a leap day in a century year.
    const struct {
        int year, month, day, hour, minute, second;
        uint32_t seconds;
    } cases[] = {{2004, 1, 1, 12, 0, 0, 1072958400u},
                 {1970, 1, 1, 0, 0, 0, 0u},
                 {2000, 2, 29, 23, 59, 59, 951868799u},
                 {2026, 12, 22, 2, 7, 43, 1797905263u},
                 {2106, 2, 7, 6, 28, 15, 4294967295u}};
    for (const auto& c : cases) {
        FixedClock clock(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(c.seconds, LocalTimeSeconds()) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(DatabaseWriter, WorkedExampleByteForByte)
{
    std::vector<uint8_t> file = Build(WorkedExample(), kTripPath);
    // 104 bytes of header and record list, 271 of info record, 14 of block index and one block of
    // 1024 make 1413. A wrong size stops the test here, before the reads at fixed offsets below.
    ASSERT_EQ(1413u, file.size());
    const MapWindow window = WindowOf(file);
    // The window reaches 0x3FFFFF = 4194303 units each way from the midpoint of the two points.
    // For x that is 1001280, so the edges are 1001280 - 4194303 = -3193023 and 1001280 + 4194303 =
    // 5195583.
    EXPECT_EQ(-3193023, window.minX);
    EXPECT_EQ(-194943, window.minY);
    EXPECT_EQ(5195583, window.maxX);
    EXPECT_EQ(8193663, window.maxY);
    EXPECT_EQ("Zendro-trip", std::string(reinterpret_cast<const char*>(file.data())));
    EXPECT_EQ(Zeros(21), Hex(file, 11, 21));
    // 3F F4 0B C0 is 1072958400, the pinned clock time, stored twice. The closing 00 03 counts the
    // records: info, index and one block.
    EXPECT_EQ("00 00 00 00 3F F4 0B C0 3F F4 0B C0 " + Zeros(16) + " 00 00 50 50 43 00 00 00 " + Zeros(8) + " 00 03",
              Hex(file, 32, 46));
    // The offsets 0x68, 0x177 and 0x185 are 104, 375 and 389, the starts of the three records;
    // each is followed by four zero bytes.
    EXPECT_EQ("00 00 00 68 00 00 00 00 00 00 01 77 00 00 00 00 00 00 01 85 00 00 00 00 00 00", Hex(file, 78, 26));
    const size_t r0 = 104;
    EXPECT_EQ("00 3C B9 C4 00 5F FF CF 47 41 FF FD 06 81 00 4F 47 3F 00 7D 06 7F", Hex(file, r0, 22));
    EXPECT_EQ(Zeros(8), Hex(file, r0 + 22, 8));
    EXPECT_EQ("Zendro-trip", std::string(reinterpret_cast<const char*>(file.data() + r0 + 30)));
    EXPECT_EQ("00 00 00 01 00 01 00 01", Hex(file, r0 + 72, 8));
    EXPECT_EQ("74 72 69 70 00 00 00 00 00 00", Hex(file, r0 + 100, 10));
    EXPECT_EQ("50 50 43 00", Hex(file, r0 + 246, 4));
    // After the entry count 02 come the lowest cell and the highest cell plus one on each axis: x
    // runs from 3FFA to 4004, so 4005 is stored.
    EXPECT_EQ("00 01 03 00 00 02 3F FA 3F FD 40 05 40 03", Hex(file, 375, 14));
    // A cell is the distance from the window's lower edge divided by 256: 1000000 + 3193023 =
    // 4193023, which gives 0x3FFA. The length 00 20 counts the whole entry: the 31 bytes of an
    // entry with empty texts and one letter of name.
    EXPECT_EQ("00 20 3F FA 40 02 3F FA 40 02 2B 02 00 01 00 0C A3 09 00 BF FA FE C0 02 7E 09 7C 41 7C 7C 7C 00",
              Hex(file, 389, 32));
    EXPECT_EQ("00 20 40 04 3F FD 40 04 3F FD 2B 02 00 01 00 0C A3 09 00 C0 04 FE BF FD 7E 09 7C 42 7C 7C 7C 00",
              Hex(file, 421, 32));
    EXPECT_EQ(Zeros(960), Hex(file, 453, 960));
    EXPECT_TRUE(Violations(file).empty());
}

TEST(DatabaseWriter, SingleWaypointSitsAtTheCentre)
{
    std::vector<uint8_t> file = Build({MakeRecord(-5, 12345)}, kTripPath);
    ASSERT_EQ(1413u, file.size());
    // One point is its own midpoint, so it falls in cell 3FFF on both axes and the stored upper
    // bound is 4000.
    EXPECT_EQ("03 00 00 01 3F FF 3F FF 40 00 40 00", Hex(file, 375 + 2, 12));
    EXPECT_EQ("BF FF FE BF FF FE", Hex(file, 389 + 19, 6));
    EXPECT_EQ(-5 - 0x3FFFFF, WindowOf(file).minX);
    EXPECT_TRUE(Violations(file).empty());
    // The y sum 15 halves to 7. Rounding down instead of toward zero would put the x centre at -3.
    const MapWindow pair = WindowOf(Build({MakeRecord(-3, 7), MakeRecord(-2, 8)}, kTripPath));
    EXPECT_EQ(-2 - 0x3FFFFF, pair.minX) << "a sum of -5 halves toward zero to -2";
    EXPECT_EQ(7 - 0x3FFFFF, pair.minY);
}

TEST(DatabaseWriter, BlocksFillExactly)
{
    // Entries of 410 bytes go two to a block; 31-byte entries fill 33 to a block.
    std::string n(79, 'n');
    // Four texts of 79 bytes and one of 63 on top of 31 make 410; a third entry would bring the
    // block to 1230 of its 1024 bytes.
    WaypointRecord big = MakeRecord(0, 0, n, 9, std::string(63, 'c'), n, n, n);
    std::vector<uint8_t> file = Build(std::vector<WaypointRecord>(5, big), kTripPath);
    DecodedDatabase decoded = DecodeDatabase(file.data(), file.size());
    ASSERT_EQ(3u, decoded.blocks.size());
    EXPECT_EQ(2, decoded.blocks[0].entryCount);
    EXPECT_EQ(1, decoded.blocks[2].entryCount);
    EXPECT_TRUE(decoded.violations.empty());

    // 33 entries of 31 bytes make 1023; one of 32 bytes then reaches 1024 exactly and stays.
    std::vector<WaypointRecord> records(32, MakeRecord(0, 0));
    records.push_back(MakeRecord(0, 0, "x"));
    // With the block full to the last byte, even the smallest entry has to open a second one.
    records.push_back(MakeRecord(0, 0));
    file = Build(records, kTripPath);
    decoded = DecodeDatabase(file.data(), file.size());
    ASSERT_EQ(2u, decoded.blocks.size());
    EXPECT_EQ(33, decoded.blocks[0].entryCount);
    EXPECT_EQ(1, decoded.blocks[1].entryCount);
    EXPECT_TRUE(decoded.violations.empty());
    EXPECT_EQ(2, Blocks(records));
}

TEST(DatabaseWriter, AnImageOfManyLargePagesIsClearedAndWhole)
{
    // 12,000 entries of 410 bytes take 6,000 blocks, some 6 MB: such an image is had as a large
    // block, which must come out cleared as calloc's do, every gap and padding byte zero.
    std::string n(79, 'n'), c(63, 'c');
    std::vector<WaypointRecord> records;
    for (int i = 0; i < 12000; ++i) {
        // The number replaces the first letters, so each name is distinct yet stays 79 long and
        // the entry stays at 410 bytes.
        std::string name = std::to_string(i);
        records.push_back(MakeRecord(i, -i, name + n.substr(name.size()), 9, c, n, n, n));
    }
    std::vector<uint8_t> file = Build(records, kTripPath);
    DecodedDatabase decoded = DecodeDatabase(file.data(), file.size());
    EXPECT_EQ(std::vector<std::string>{}, decoded.violations);
    EXPECT_EQ(6000u, decoded.blocks.size());
    ASSERT_EQ(records.size(), decoded.points.size());
    for (size_t i = 0; i < records.size(); i += 1999) {
        EXPECT_EQ(records[i].pointName, decoded.points[i].lines.at(1)) << i;
        EXPECT_EQ(records[i].x, decoded.points[i].mapX) << i;
    }

    // The file is written a group of blocks at a time, never whole in memory: the same bytes. A
    // write that fails in a later group leaves the old file and nothing beside it.
    TemporaryFolder folder;
    const std::string path = folder.PathOf("trip.zdr");
    FixedClock clock(2004, 1, 1, 12, 0, 0);
    ASSERT_NE(0, WriteTable(records, path.c_str()));
    EXPECT_EQ(std::string(file.begin(), file.end()), ReadFileBytes(path));
    // Listed after the good write, so that a leftover of the failed one shows as an extra entry.
    const std::vector<std::string> entries = FolderEntries(folder.Path());
    std::vector<WaypointRecord> fewer(records.begin(), records.begin() + 1000);
    {
        // The third write fails. Exactly three calls show that the writer stopped there and did
        // not go on to later groups.
        FileFaultInjector injector(FileOperation::kWrite, 3, DiskFullError());
        EXPECT_EQ(0, WriteTable(fewer, path.c_str()));
        EXPECT_EQ(3, injector.Calls(FileOperation::kWrite));
    }
    EXPECT_EQ(std::string(file.begin(), file.end()), ReadFileBytes(path));
    EXPECT_EQ(entries, FolderEntries(folder.Path()));
}

TEST(DatabaseWriter, EntriesNearTheImageEndAndAStaleLayout)
{
    // 30 entries of 31 bytes fill the one block to 930: the later ones start within an
    // entry's largest size of the image's end.
    std::vector<WaypointRecord> small(30, MakeRecord(0, 0));
    std::vector<uint8_t> file = Build(small, kTripPath);
    DecodedDatabase decoded = DecodeDatabase(file.data(), file.size());
    ASSERT_EQ(1u, decoded.blocks.size());
    EXPECT_EQ(30, decoded.blocks[0].entryCount);
    EXPECT_TRUE(decoded.violations.empty());

    // A layout measured for fewer records than are packed is refused, not overrun.
    std::string n(79, 'n');
    std::vector<WaypointRecord> big(5, MakeRecord(0, 0, n, 9, std::string(63, 'c'), n, n, n));
    PackedTable packed(big);
    // Two records fit one block while the five packed ones need three, so building with this
    // layout would run past its end.
    const TableLayout stale = MeasureTable(packed.Records(), 2);
    ASSERT_EQ(1, stale.blockCount);
    // Starts at -1 so that the 0 checked below can only come from the call.
    int32_t size = -1;
    EXPECT_EQ(nullptr, BuildDatabaseImage(packed.Records(), 5, kTripPath, &size, stale));
    EXPECT_EQ(0, size);
}

TEST(DatabaseWriter, TitlesAreCutToTheirFields)
{
#ifdef _WIN32
    std::string folder = "D:\\gps\\";
#else
    std::string folder = "/gps/";
#endif
    // 30 characters overrun each field. The prefix takes 7, so with a closing NUL 24 are left in
    // the 32-byte header name and 22 in the info name; the 10-byte title has no prefix and keeps
    // 9.
    std::string title30 = "abcdefghijklmnopqrstuvwxyz0123";
    std::vector<uint8_t> file = Build({MakeRecord(0, 0)}, folder + title30 + ".2003.zdr");
    EXPECT_EQ("Zendro-" + title30.substr(0, 24), std::string(reinterpret_cast<const char*>(file.data())));
    EXPECT_EQ("Zendro-" + title30.substr(0, 22), std::string(reinterpret_cast<const char*>(file.data() + 104 + 30)));
    EXPECT_EQ(title30.substr(0, 9), std::string(reinterpret_cast<const char*>(file.data() + 104 + 100)));
    EXPECT_TRUE(Violations(file).empty());

    file = Build({MakeRecord(0, 0)}, folder + ".zdr");
    EXPECT_EQ("Zendro-", std::string(reinterpret_cast<const char*>(file.data())));
    EXPECT_EQ(Zeros(10), Hex(file, 104 + 100, 10));
    EXPECT_TRUE(Violations(file).empty());
}

TEST(DatabaseWriter, ExtentAtTheLimitFitsOneMoreUnitDoesNot)
{
    // 0x7FFFFE is twice 0x3FFFFF, the reach of the window to each side of its centre, so one unit
    // more cannot be covered.
    std::vector<WaypointRecord> edge = {MakeRecord(-1000, 0), MakeRecord(-1000 + 0x7FFFFE, 0x7FFFFE)};
    EXPECT_TRUE(Measure(edge).fitsOneWindow);
    EXPECT_TRUE(Violations(Build(edge, kTripPath)).empty());
    std::vector<WaypointRecord> beyond = {MakeRecord(-1000, 0), MakeRecord(-1000 + 0x7FFFFF, 0)};
    EXPECT_FALSE(Measure(beyond).fitsOneWindow);
    EXPECT_TRUE(Build(beyond, kTripPath).empty()) << "refused rather than written with wrong positions";
    // The true extent is 4294967295, which would wrap to -1 in 32 bits and pass as small.
    std::vector<WaypointRecord> wide = {MakeRecord(INT32_MIN, 0), MakeRecord(INT32_MAX, 0)};
    EXPECT_FALSE(Measure(wide).fitsOneWindow) << "the extent is computed without overflow";
}

TEST(DatabaseWriter, NoRecordsNoFile)
{
    TemporaryFolder folder;
    std::string path = folder.PathOf("out.zdr");
    BoxRecorder recorder;
    EXPECT_EQ(0, WriteTable({}, path.c_str()));
    EXPECT_FALSE(FileExists(path));
    EXPECT_TRUE(recorder.Boxes().empty());
}

TEST(DatabaseWriter, TooManyBlocksAreRefused)
{
    // The largest entries (410 bytes) go two to a block: 65533 blocks hold 131066 of them.
    std::string n(79, 'n');
    std::vector<WaypointRecord> records(2 * 65533, MakeRecord(0, 0, n, 9, std::string(63, 'c'), n, n, n));
    // With info and index, 65533 blocks make 65535 records, the most the header's two-byte count
    // holds. One waypoint more opens block 65534, and the build is refused.
    EXPECT_EQ(65533, Blocks(records));
    records.push_back(records[0]);
    EXPECT_EQ(65534, Blocks(records));
    EXPECT_TRUE(Build(records, kTripPath).empty());
}

TEST(DatabaseWriter, WritesTheFileAndSameSecondGivesSameBytes)
{
    TemporaryFolder folder;
    std::string path = folder.PathOf("trip.zdr");
    // Held over both writes, since the time goes into the header.
    FixedClock clock(2004, 1, 1, 12, 0, 0);
    std::vector<WaypointRecord> records = WorkedExample();
    ASSERT_NE(0, WriteTable(records, path.c_str()));
    std::string first = ReadFileBytes(path);
    ASSERT_NE(0, WriteTable(records, path.c_str()));
    EXPECT_EQ(first, ReadFileBytes(path));
    EXPECT_EQ(1413u, first.size());
}

// Every structural field, changed by one byte, is named by the decoder.
TEST(ZdrDecoder, NamesTheRuleOfEveryCorruptedField)
{
    std::vector<uint8_t> good = Build(WorkedExample(), kTripPath);
    ASSERT_TRUE(Violations(good).empty());
    const struct {
        size_t offset;
        const char* rule;
        uint8_t change = 0;  // 0: the bits 0x41 flipped
    } cases[] = {
        {0, "header-name"},
        {20, "header-name"},
        {33, "header-fields"},
        {36, "header-dates"},
        {44, "header-fields"},
        {62, "type-creator"},
        {60, "type-creator"},
        {70, "header-fields"},
        {77, "file-size"},
        {81, "record-list"},
        {84, "record-list"},
        {102, "record-list"},
        {104, "info-constants"},
        {109, "info-constants"},
        {110, "info-bounds"},
        {125, "info-bounds"},
        {104 + 25, "info-constants"},
        {104 + 31, "info-name"},
        {104 + 65, "info-constants"},
        {104 + 75, "info-constants"},
        {104 + 101, "info-title"},
        {104 + 200, "info-constants"},
        {104 + 247, "info-constants"},
        {104 + 260, "info-constants"},
        {376, "block-index"},
        {378, "block-summary"},
        {380, "block-summary"},
        {384, "block-summary"},
        {389, "entry-length"},
        {390, "entry-text"},
        {392, "entry-cell"},
        {396, "entry-cell"},
        {399, "entry-constants"},
        {401, "entry-constants"},
        {405, "entry-constants"},
        {408, "point-in-bounds", 0xC0},
        {409, "entry-cell"},
        {419, "entry-text"},
        {420, "entry-text"},
        {1000, "block-padding"},
        {1412, "block-padding"},
    };
    for (const auto& c : cases) {
        // A fresh copy each round keeps damage from adding up, and flipping with a nonzero mask
        // always changes the byte.
        std::vector<uint8_t> bad = good;
        bad[c.offset] ^= c.change != 0 ? c.change : 0x41;
        std::vector<std::string> violations = Violations(bad);
        bool named = false;
        // One byte can break several rules, so one matching entry is enough. The colon is part of
        // the comparison, so a rule name cannot match a longer one that starts with it.
        for (const std::string& v : violations)
            named = named || v.compare(0, std::strlen(c.rule) + 1, std::string(c.rule) + ":") == 0;
        EXPECT_TRUE(named) << "byte " << c.offset << " should break " << c.rule << "; got "
                           << (violations.empty() ? std::string("nothing") : violations[0]);
    }
    std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
    EXPECT_FALSE(Violations(shorter).empty());
    // Cuts of 0, 7 and so on up to 595 bytes end in the header, the record list, the info record,
    // the index and the block; each must be reported.
    for (size_t size = 0; size < 600; size += 7) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(size));
        EXPECT_FALSE(Violations(cut).empty()) << size;
    }
}
