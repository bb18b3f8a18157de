/*
 * Encodes single waypoint records as database entries and compares the bytes with fixed hex
 * strings. A test sets the shared window first and then calls Encode, which packs the record,
 * encodes it and checks what holds for any entry: its length field, its end and its repeatability.
 * The tests then pick out fields by byte position in the hex text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "database/point_entry.h"
#include "test_support.h"

namespace {

// The map window the entries are encoded in, as each test sets it.
MapWindow window;

struct Encoded {
    int32_t length;
    // Two digits and a space per byte, so byte k starts at character 3 * k; the last byte has no
    // space behind it.
    std::string hex;
    CellRect cell;
};

Encoded Encode(const WaypointRecord& filled)
{
    PackedTable table({filled});
    const PackedPoint& record = *table.Records()[0];
    // The spare bytes keep out[length] inside the buffer even for the largest entry; the 0xEE fill
    // then shows a write just past the end.
    uint8_t out[kLargestEntry + 8];
    std::memset(out, 0xEE, sizeof out);
    Encoded encoded;
    encoded.length = EncodePointEntry(out, record, window);
    encoded.cell = EntryCell(record, window);
    EXPECT_EQ(0xEE, out[encoded.length]) << "nothing is written behind the entry";
    // An entry starts with its own total length, high byte first: 31 is stored as 00 1F.
    EXPECT_EQ(static_cast<uint32_t>(encoded.length), static_cast<uint32_t>(out[0] << 8 | out[1]));
    EXPECT_EQ(encoded.length, PointEntryLength(record));
    uint8_t again[kLargestEntry];
    EXPECT_EQ(encoded.length, EncodePointEntry(again, record, window));
    EXPECT_EQ(0, std::memcmp(out, again, static_cast<size_t>(encoded.length))) << "the same bytes again";
    encoded.hex = HexBytes(out, static_cast<size_t>(encoded.length));
    return encoded;
}

}  // namespace

TEST(PointEntry, BigEndianStores)
{
    uint8_t bytes[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    // The narrower stores keep the low bytes of the value: 16 bits of 0x12345678 give 56 78, 24
    // bits give 34 56 78. The 32-bit store starts at an odd offset and must leave the bytes on
    // both sides alone.
    PutBE16(bytes, 0x12345678);
    EXPECT_EQ("56 78 AA AA AA AA", HexBytes(bytes, 6));
    PutBE24(bytes, 0x12345678);
    EXPECT_EQ("34 56 78 AA AA AA", HexBytes(bytes, 6));
    PutBE32(bytes + 1, 0xFFCF4741);
    EXPECT_EQ("34 FF CF 47 41 AA", HexBytes(bytes, 6));
}

TEST(PointEntry, EmptyFieldsGiveThirtyOneBytes)
{
    window = {0, 0, 0x7FFFFE, 0x7FFFFE};
    Encoded e = Encode(MakeRecord(0, 0));
    // 26 fixed bytes, four separators and the closing NUL; empty fields keep their separators.
    EXPECT_EQ(31, e.length);
    EXPECT_EQ("00 1F 00 00 00 00 00 00 00 00 2B 02 00 01 00 0C A3 09 00 7F FF FF 7F FF FF 09 7C 7C 7C 7C 00", e.hex);
}

TEST(PointEntry, TextJoinsTheFiveFields)
{
    window = {0, 0, 0x7FFFFE, 0x7FFFFE};
    Encoded e = Encode(MakeRecord(0, 0, "Name A", 9, "Cat", "L1", "", "L3"));
    EXPECT_EQ(44, e.length);
    // The text starts at byte 26 with the category, ahead of the name. The empty fourth field
    // leaves two separators in a row, and 26 + 18 gives the 44.
    EXPECT_EQ("43 61 74 7C 4E 61 6D 65 20 41 7C 4C 31 7C 7C 4C 33 00", e.hex.substr(26 * 3));
}

TEST(PointEntry, CellsAndFineOffsets)
{
    window = {-100, 1000, -100 + 0x7FFFFE, 1000 + 0x7FFFFE};
    // With this window a cell spans 256 units and the fine value is the offset plus 0x7FFFFF. For
    // dx 256 that is cell 1 and 80 00 FF, while 255 is still cell 0. The cell's end is exclusive,
    // so the last one ends at 32768.
    const struct {
        int32_t dx, dy;
        const char* cellAndFine;  // bytes 2..9 and 19..24
        CellRect cell;
    } cases[] = {
        {0, 0, "00 00 00 00 00 00 00 00 7F FF FF 7F FF FF", {0, 0, 1, 1}},
        {0x7FFFFE, 0x7FFFFE, "7F FF 7F FF 7F FF 7F FF FF FF FD FF FF FD", {32767, 32767, 32768, 32768}},
        {255, 0, "00 00 00 00 00 00 00 00 80 00 FE 7F FF FF", {0, 0, 1, 1}},
        {256, 511, "00 01 00 01 00 01 00 01 80 00 FF 80 01 FE", {1, 1, 2, 2}},
    };
    for (const auto& c : cases) {
        Encoded e = Encode(MakeRecord(-100 + c.dx, 1000 + c.dy));
        // The first piece keeps its trailing space, which joins it to the second; the second drops
        // its own.
        EXPECT_EQ(c.cellAndFine, e.hex.substr(2 * 3, 8 * 3) + e.hex.substr(19 * 3, 6 * 3 - 1)) << c.dx;
        EXPECT_EQ(c.cell.minX, e.cell.minX);
        EXPECT_EQ(c.cell.minY, e.cell.minY);
        EXPECT_EQ(c.cell.endX, e.cell.endX);
        EXPECT_EQ(c.cell.endY, e.cell.endY);
    }
}

TEST(PointEntry, KindAndIconBytes)
{
    window = {0, 0, 0x7FFFFE, 0x7FFFFE};
    EXPECT_EQ("2B", Encode(MakeRecord(0, 0, "", 9)).hex.substr(10 * 3, 2));
    EXPECT_EQ("09", Encode(MakeRecord(0, 0, "", 9)).hex.substr(25 * 3, 2));
    EXPECT_EQ("12", Encode(MakeRecord(0, 0, "", 18)).hex.substr(25 * 3, 2));
    // Only the low byte of the icon number is stored.
    EXPECT_EQ("34", Encode(MakeRecord(0, 0, "", 0x1234)).hex.substr(25 * 3, 2));
}

TEST(PointEntry, LargestEntries)
{
    window = {0, 0, 0x7FFFFE, 0x7FFFFE};
    // The largest record: 63 + 4 x 79 characters and four separators = 383, an entry of 410 bytes.
    WaypointRecord full = MakeRecord(0, 0, std::string(79, 'n'), 9, std::string(63, 'c'), std::string(79, '1'),
                                     std::string(79, '2'), std::string(79, '3'));
    EXPECT_EQ(410, Encode(full).length);
    // Fields without a NUL (the collection never makes them) are packed to their ends, never beyond:
    // 64 + 4 x 80 + 4 = 388 characters, still under the 485-character cut, which no record reaches.
    WaypointRecord unterminated = full;
    std::memset(unterminated.category, 'c', sizeof unterminated.category);
    std::memset(unterminated.pointName, 'n', sizeof unterminated.pointName);
    std::memset(unterminated.info1, '1', sizeof unterminated.info1);
    std::memset(unterminated.info2, '2', sizeof unterminated.info2);
    std::memset(unterminated.info3, '3', sizeof unterminated.info3);
    Encoded cut = Encode(unterminated);
    EXPECT_EQ(26 + 388 + 1, cut.length);
    // The entry is 415 bytes long, so byte 414 is the last and must still be the NUL.
    EXPECT_EQ("00", cut.hex.substr(414 * 3, 2));
}
