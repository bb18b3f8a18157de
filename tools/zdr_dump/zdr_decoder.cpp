/*
 * Decodes the bytes of a .zdr database, checks them against the rules of the layout and describes
 * the result as plain text, JSON or GPX. DecodeDatabase runs one Checker, which fills a
 * DecodedDatabase with the header, blocks, points and messages; the describing functions work from
 * that result and do not see the bytes. The order of the checks matters: the file size is matched
 * with the record count first, and the later checks rely on it for their offsets. The block index
 * is read before the blocks, because each block is then compared with its summary. Positions stay
 * in map units until they are written out as degrees.
 */
#include "zdr_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <sstream>

#include "database/zdr_layout.h"
#include "gpx/collection/icon_symbols.h"
#include "model/coordinates.h"
#include "support/text_utils.h"

namespace {

// These readers put big-endian numbers together byte by byte, so they work at odd addresses and on
// any processor: 01 02 gives 258. They check no bounds; the caller must know that the bytes are
// there.
uint32_t BE16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
uint32_t BE24(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]; }
uint32_t BE32(const uint8_t* p)
{
    // Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more shifted
    // by 24 would run into the sign bit.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

// Walks the file once and notes every broken rule instead of stopping at the first. It gives up
// early only where the offsets that follow could not be relied on.
class Checker {
public:
    // Keeps the pointer and the reference without copying, so the bytes and the result must
    // outlive the checker.
    Checker(const uint8_t* bytes, size_t size, DecodedDatabase& out) : bytes_(bytes), size_(size), out_(out) {}

    // Messages have the form "rule: what" and stand in the order in which the checks met them.
    void Violation(const char* rule, const std::string& what)
    {
        out_.violations.push_back(std::string(rule) + ": " + what);
    }

    // Takes offsets from the start of the file and checks no bounds. A count of 0 is true, which a
    // completely filled block relies on.
    bool AllZero(size_t from, size_t count) const
    {
        for (size_t i = from; i < from + count; ++i) {
            if (bytes_[i] != 0) return false;
        }
        return true;
    }

    // The range in the message is inclusive and counts from the start of the file: 4 bytes from 32
    // are shown as 32..35. For the info record, the name given in what counts from the start of
    // the record instead.
    void ExpectZero(const char* rule, size_t from, size_t count, const char* what)
    {
        if (!AllZero(from, count))
            Violation(rule, std::string(what) + " must be zero (bytes " + std::to_string(from) + ".." +
                                std::to_string(from + count - 1) + ")");
    }

    // A NUL-terminated text in a fixed field, zero after its NUL.
    std::string FixedText(const char* rule, size_t from, size_t width, const char* what)
    {
        const uint8_t* field = bytes_ + from;
        const void* nul = std::memchr(field, 0, width);
        // Without a NUL the whole field is still returned, so the caller has something to show;
        // the width keeps the search inside the field.
        if (nul == nullptr) {
            Violation(rule, std::string(what) + " has no NUL within its " + std::to_string(width) + " bytes");
            return std::string(reinterpret_cast<const char*>(field), width);
        }
        size_t length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - field);
        // The range starts at the NUL itself, so a text that fills all but the last byte leaves
        // one byte to test.
        if (!AllZero(from + length, width - length)) Violation(rule, std::string(what) + " is not zero after its NUL");
        return std::string(reinterpret_cast<const char*>(field), length);
    }

    // Goes from the cheapest test to the most detailed. Each early return leaves the later parts
    // of the result unfilled, so blocks and points are empty after one.
    void Run()
    {
        // The smallest size considered is that of a file without blocks up to the head of its
        // block index. That covers every header field read below.
        if (size_ < static_cast<size_t>(BlockIndexOffset(0) + kBlockIndexHeadSize)) {
            Violation("file-size", "the file has " + std::to_string(size_) + " bytes, too few for any database");
            out_.notADatabase = true;
            return;
        }
        // Neither the name nor the type of one: some other file (a GPX, say), not a broken database.
        static const uint8_t kTypeCreator[8] = {0, 0, 'P', 'P', 'C', 0, 0, 0};
        // Both marks must be wrong. When only one is, the file counts as a damaged database, and
        // CheckHeader reports the wrong one.
        out_.notADatabase = std::memcmp(bytes_, kDatabaseNamePrefix, kDatabaseNamePrefixLength) != 0 &&
                            std::memcmp(bytes_ + kTypeCreatorOffset, kTypeCreator, 8) != 0;
        if (out_.notADatabase) return;
        CheckHeader();
        // The first two records are the info record and the block index, so 3 records mean 1
        // block. A count below 2 gives 0 instead of wrapping round.
        size_t blockCount = out_.recordCount >= 2 ? static_cast<size_t>(out_.recordCount) - 2 : 0;
        if (out_.recordCount < 3) {
            Violation("record-count",
                      "the header counts " + std::to_string(out_.recordCount) + " records; at least 3 are needed");
            return;
        }
        size_t expectedSize = static_cast<size_t>(DatabaseFileSize(static_cast<int64_t>(blockCount)));
        // The size must match exactly. From here on, every offset worked out from blockCount lies
        // within the file, which the later checks take for granted without testing it again.
        if (size_ != expectedSize) {
            Violation("file-size", "the file has " + std::to_string(size_) + " bytes; " + std::to_string(blockCount) +
                                       " blocks make " + std::to_string(expectedSize));
            return;
        }
        const int64_t blocks = static_cast<int64_t>(blockCount);
        // The record list grows with the number of blocks, so where each record starts depends on
        // that number.
        size_t r0 = static_cast<size_t>(InfoRecordOffset(blocks)), r1 = static_cast<size_t>(BlockIndexOffset(blocks));
        size_t firstBlock = static_cast<size_t>(FirstBlockOffset(blocks));
        CheckRecordList(blockCount, r0, r1, firstBlock);
        CheckInfoRecord(r0);
        CheckBlockIndex(r1, blockCount);
        CheckBlocks(firstBlock, blockCount);
    }

private:
    // Reads fixed offsets only, all within the minimum size that Run has tested.
    void CheckHeader()
    {
        out_.name = FixedText("header-name", 0, kHeaderNameSize, "the database name");
        if (out_.name.compare(0, kDatabaseNamePrefixLength, kDatabaseNamePrefix) != 0)
            Violation("header-name", "the name does not begin with \"Zendro-\"");
        ExpectZero("header-fields", 32, 4, "attributes and version");
        out_.created = BE32(bytes_ + kCreatedOffset);
        out_.modified = BE32(bytes_ + kModifiedOffset);
        // The two dates must be equal, so a file whose modification date alone was updated breaks
        // this rule.
        if (out_.created != out_.modified) Violation("header-dates", "creation and modification dates differ");
        ExpectZero("header-fields", 44, 16, "backup date, modification number, app and sort info");
        static const uint8_t kTypeCreator[8] = {0, 0, 'P', 'P', 'C', 0, 0, 0};
        if (std::memcmp(bytes_ + kTypeCreatorOffset, kTypeCreator, 8) != 0)
            Violation("type-creator", "bytes 60..67 are not 00 00 50 50 43 00 00 00");
        ExpectZero("header-fields", 68, 8, "unique ID seed and next record list");
        // Only stored here; Run decides whether the count is large enough.
        out_.recordCount = static_cast<int32_t>(BE16(bytes_ + kRecordCountOffset));
    }

    // Compares the listed offset of each record with the one that follows from the layout. Reading
    // goes on from the computed offsets, so a wrong entry is reported but does not lead the other
    // checks astray.
    void CheckRecordList(size_t blockCount, size_t r0, size_t r1, size_t firstBlock)
    {
        for (size_t i = 0; i < blockCount + 2; ++i) {
            size_t at = kHeaderSize + kRecordEntrySize * i;
            // Records 0 and 1 have places of their own and the blocks follow one another: record 4
            // is the third block, 2 * kBlockSize after the first.
            size_t expected = i == 0 ? r0 : i == 1 ? r1 : firstBlock + kBlockSize * (i - 2);
            if (BE32(bytes_ + at) != expected) {
                Violation("record-list", "record " + std::to_string(i) + " is listed at " +
                                             std::to_string(BE32(bytes_ + at)) + ", not " + std::to_string(expected));
            }
            ExpectZero("record-list", at + 4, 4, "a record's attributes and unique ID");
        }
        ExpectZero("record-list", kHeaderSize + kRecordEntrySize * (blockCount + 2), kRecordListGap,
                   "the gap after the record list");
    }

    // Checks the info record field by field, with the stretches between the known fields required
    // to be zero. It needs out_.name from CheckHeader for the comparisons at its end.
    void CheckInfoRecord(size_t r0)
    {
        const uint8_t* info = bytes_ + r0;
        if (BE32(info + kInfoMagicOffset) != kInfoMagic || BE16(info + kInfoVersionOffset) != kInfoVersion)
            Violation("info-constants", "bytes 0..5 are not 00 3C B9 C4 00 5F");
        // The bounds are signed: the cast turns a stored FF FF FF FF into -1.
        out_.minX = static_cast<int32_t>(BE32(info + kInfoBoundsOffset));
        out_.minY = static_cast<int32_t>(BE32(info + kInfoBoundsOffset + 4));
        out_.maxX = static_cast<int32_t>(BE32(info + kInfoBoundsOffset + 8));
        out_.maxY = static_cast<int32_t>(BE32(info + kInfoBoundsOffset + 12));
        // The subtraction is done in 64 bits, since bounds at opposite ends of the 32-bit range
        // would overflow an int.
        if (static_cast<int64_t>(out_.maxX) - out_.minX != kWindowSpan ||
            static_cast<int64_t>(out_.maxY) - out_.minY != kWindowSpan) {
            Violation("info-bounds", "the bounds do not span 8388606 map units on each axis");
        }
        ExpectZero("info-constants", r0 + 22, 8, "info bytes 22..29");
        out_.infoName = FixedText("info-name", r0 + kInfoNameOffset, kInfoNameSize, "the info record's name");
        ExpectZero("info-constants", r0 + 60, 12, "info bytes 60..71");
        static const uint8_t kFlags[8] = {0, 0, 0, 1, 0, 1, 0, 1};
        if (std::memcmp(info + kInfoFlagsOffset, kFlags, 8) != 0)
            Violation("info-constants", "info bytes 72..79 are not 00 00 00 01 00 01 00 01");
        ExpectZero("info-constants", r0 + 80, 20, "info bytes 80..99");
        out_.title = FixedText("info-title", r0 + kInfoTitleOffset, kInfoTitleSize, "the title");
        ExpectZero("info-constants", r0 + 110, 136, "info bytes 110..245");
        if (std::memcmp(info + kInfoPlatformOffset, kPlatformCode, kPlatformCodeSize) != 0)
            Violation("info-constants", "info bytes 246..249 are not \"PPC\" and its NUL");
        ExpectZero("info-constants", r0 + 250, 21, "info bytes 250..270");
        // The three names come from one title, each cut to its own field, where a character ends
        // if the title is UTF-8.
        auto cut = [](const std::string& text, int32_t room) {
            return text.substr(0,
                               static_cast<size_t>(CharacterCut(text.data(), static_cast<int32_t>(text.size()), room)));
        };
        // Compared with the name as it was read, so a header name that is itself wrong can be
        // reported here as well.
        if (out_.infoName != cut(out_.name, 29))
            Violation("info-name", "the info record's name is not the header's name cut to 29 characters");
        const size_t prefix = kDatabaseNamePrefixLength;
        // A name shorter than the prefix gives an empty title, since substr throws when it starts
        // past the end. For "Zendro-Campsites North" the header's title is "Campsites North", and
        // the info record must hold "Campsites", its first 9 characters.
        std::string headerTitle = out_.name.size() >= prefix ? out_.name.substr(prefix) : std::string();
        if (out_.title != cut(headerTitle, 9))
            Violation("info-title", "the title is not the header's title cut to 9 characters");
    }

    // Reads one summary for each block into out_.blocks. CheckBlocks uses that list by block
    // number, so this has to run first and add exactly blockCount elements.
    void CheckBlockIndex(size_t r1, size_t blockCount)
    {
        if (BE16(bytes_ + r1) != blockCount) {
            Violation("block-index", "the block index counts " + std::to_string(BE16(bytes_ + r1)) +
                                         " blocks, the header " + std::to_string(blockCount));
        }
        // Runs to the header's count, which the file size has confirmed, and not to the index's
        // own, which may be wrong.
        for (size_t i = 0; i < blockCount; ++i) {
            const uint8_t* s = bytes_ + r1 + kBlockIndexHeadSize + kBlockSummarySize * i;
            if (s[1] != 0) Violation("block-summary", "byte 1 of summary " + std::to_string(i) + " is not zero");
            // The offset is 0 for now; CheckBlocks fills it in when it reaches the block.
            out_.blocks.push_back(DecodedBlock{0, s[kSummaryKindOffset],
                                               static_cast<int32_t>(BE16(s + kSummaryCountOffset)),
                                               static_cast<int32_t>(BE16(s + kSummaryMinCellXOffset)),
                                               static_cast<int32_t>(BE16(s + kSummaryMinCellYOffset)),
                                               static_cast<int32_t>(BE16(s + kSummaryEndCellXOffset)),
                                               static_cast<int32_t>(BE16(s + kSummaryEndCellYOffset))});
        }
    }

    // Follows the entries of each block by their lengths, decodes each into a point and collects
    // the smallest kind and the range of cells, to compare them with the summary at the end of the
    // block.
    void CheckBlocks(size_t firstBlock, size_t blockCount)
    {
        static const uint8_t kFixed[8] = {2, 0, 1, 0, 12, 0xA3, 9, 0};
        // -1 stands for no block before, so the first entry of the first block is exempt from the
        // packing rule.
        int32_t previousFill = -1;
        for (size_t b = 0; b < blockCount; ++b) {
            const size_t start = firstBlock + kBlockSize * b;
            const uint8_t* block = bytes_ + start;
            DecodedBlock& summary = out_.blocks[b];
            summary.offset = static_cast<int32_t>(start);
            std::string where = "block " + std::to_string(b);
            size_t fill = 0;
            int32_t entries = 0, minKind = 0, minX = 0, minY = 0, endX = 0, endY = 0;
            // An entry begins with its own length, and a length of 0 ends the block. The first
            // condition keeps the 2 bytes of the length inside the block when it is nearly full.
            while (fill + 2 <= kBlockSize && BE16(block + fill) != 0) {
                size_t length = BE16(block + fill);
                std::string entry = where + " entry " + std::to_string(entries);
                // 31 is the smallest entry possible: 26 bytes before the text, four bars between
                // five empty lines, and the NUL. The loop must stop here, as the start of the next
                // entry is not known, and a length below 26 would make textBytes wrap round.
                if (length < 31 || length > 512) {
                    Violation("entry-length", entry + " is " + std::to_string(length) + " bytes long, outside 31..512");
                    break;
                }
                // An entry of 512 bytes that starts at 600 would end at 1112, beyond the 1024 of
                // its block. Stopping keeps the reads below from running into the next block.
                if (fill + length > kBlockSize) {
                    Violation("entry-crosses-block", entry + " runs past the end of its block");
                    break;
                }
                // Blocks are filled in order, and a new one may start only when the next entry has
                // no room. With 1000 bytes used before, an entry of 31 needs 1031 and rightly
                // starts a block; with 900 used, an entry of 100 would have fit.
                if (entries == 0 && previousFill >= 0 &&
                    previousFill + static_cast<int32_t>(length) <= static_cast<int32_t>(kBlockSize)) {
                    Violation("block-packing", entry + " would have fit in the block before");
                }
                const uint8_t* e = block + fill;
                int32_t cellX = static_cast<int32_t>(BE16(e + 2)), cellY = static_cast<int32_t>(BE16(e + 4));
                // The cell stands in the entry twice, in bytes 2..5 and again in 6..9.
                if (BE16(e + 6) != static_cast<uint32_t>(cellX) || BE16(e + 8) != static_cast<uint32_t>(cellY)) {
                    Violation("entry-cell", entry + " does not repeat its cell");
                }
                // Every point this program writes is a waypoint: kind 3, stored with 0x28 added.
                if (e[10] != 0x2B) Violation("entry-constants", entry + " has a kind byte other than 2B");
                if (std::memcmp(e + 11, kFixed, 8) != 0)
                    Violation("entry-constants", entry + " bytes 11..18 are not 02 00 01 00 0C A3 09 00");
                uint32_t fineX = BE24(e + 19), fineY = BE24(e + 22);
                // Fine positions count from 0x7FFFFF at the lower bound, and a cell is 256 units
                // wide. A fineX of 0x8003E8 gives dx 1001, and 1001 >> 8 is cell 3. A position
                // below the bound wraps round here, so the range is tested before the cells are
                // compared.
                uint32_t dx = fineX - 0x7FFFFFu, dy = fineY - 0x7FFFFFu;
                // The upper limit 0xFFFFFD is 0x7FFFFF plus 8388606, the span that the info
                // record's bounds must have.
                if (fineX < 0x7FFFFF || fineX > 0xFFFFFD || fineY < 0x7FFFFF || fineY > 0xFFFFFD) {
                    Violation("point-in-bounds", entry + " lies outside the database's bounds");
                } else if (static_cast<int32_t>(dx >> 8) != cellX || static_cast<int32_t>(dy >> 8) != cellY) {
                    Violation("entry-cell", entry + " has a cell that does not match its fine position");
                }
                const char* text = reinterpret_cast<const char*>(e + 26);
                size_t textBytes = length - 26;
                // The last byte must be a NUL and no earlier one may be, so the text fills the
                // entry exactly.
                if (text[textBytes - 1] != '\0' || std::memchr(text, 0, textBytes - 1) != nullptr) {
                    Violation("entry-text", entry + " does not end its text with the entry's one NUL");
                }
                // A point that breaks a rule is still decoded and listed. The sums are unsigned,
                // so a fine position one below the bound comes out as minX - 1. The mask takes the
                // added 0x28 off the kind: 2B becomes 3.
                DecodedPoint point{static_cast<int32_t>(b),
                                   cellX,
                                   cellY,
                                   static_cast<int32_t>(static_cast<uint32_t>(out_.minX) + dx),
                                   static_cast<int32_t>(static_cast<uint32_t>(out_.minY) + dy),
                                   e[10] & ~0x28,
                                   e[25],
                                   {}};
                // strnlen stops at the first NUL or at the end of the entry, so a text without its
                // NUL is not read beyond that.
                std::string joined(text, strnlen(text, textBytes));
                size_t from = 0;
                // Empty lines are kept, because the position of a line tells what it is: "a|b|||"
                // gives five lines, the last three empty.
                for (size_t bar; (bar = joined.find('|', from)) != std::string::npos; from = bar + 1)
                    point.lines.push_back(joined.substr(from, bar - from));
                // What follows the last bar is a line too, even when empty, so a point has at
                // least one line.
                point.lines.push_back(joined.substr(from));
                if (point.lines.size() != 5)
                    Violation("entry-text", entry + " has " + std::to_string(point.lines.size()) + " lines, not 5");
                // Sound in layout, but the device has no picture for it.
                if (point.icon < 1 || point.icon > 18) {
                    // Goes to the warnings and not the violations, so the exit status of zdr-dump
                    // stays 0 for a file with nothing worse.
                    out_.warnings.push_back("icon-range: " + entry + " has icon " + std::to_string(point.icon) +
                                            ", outside 1 to 18");
                }
                // The first entry sets all the limits, whatever they held; later ones can only
                // widen them.
                if (entries == 0 || point.kind < minKind) minKind = point.kind;
                if (entries == 0 || cellX < minX) minX = cellX;
                if (entries == 0 || cellY < minY) minY = cellY;
                // The end cells are exclusive: entries in cells 3 and 7 give the range 3 to 8.
                if (entries == 0 || cellX + 1 > endX) endX = cellX + 1;
                if (entries == 0 || cellY + 1 > endY) endY = cellY + 1;
                out_.points.push_back(point);
                ++entries;
                fill += length;
            }
            // Also reported when the very first entry was malformed, since the loop then ended
            // before counting it.
            if (entries == 0) Violation("block-empty", where + " holds no entry");
            // fill stops in front of a malformed entry, whose length is not zero, so such a block
            // is reported here as well. A block filled to its last byte has nothing left to test.
            if (!AllZero(start + fill, kBlockSize - fill))
                Violation("block-padding", where + " is not zero after its entries");
            // Covers only the entries read, so a block that was left early can fail this too.
            if (entries != summary.entryCount || minKind != summary.kind || minX != summary.minCellX ||
                minY != summary.minCellY || endX != summary.endCellX || endY != summary.endCellY) {
                Violation("block-summary", "the summary of " + where + " is not the union of its entries");
            }
            previousFill = static_cast<int32_t>(fill);
        }
    }

    const uint8_t* bytes_;
    size_t size_;
    DecodedDatabase& out_;
};

// Takes the number as seconds since 1970 and shows it in UTC, so the output is the same in every
// time zone; 0 gives 1970-01-01 00:00:00.
std::string DateText(uint32_t seconds)
{
    time_t stamp = static_cast<time_t>(seconds);
    struct tm parts;
#ifdef _WIN32
    gmtime_s(&parts, &stamp);
#else
    gmtime_r(&stamp, &parts);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// The range within which SymbolOfIcon looks an icon up; the last one also sizes its table.
constexpr int32_t kFirstIcon = 1, kLastIcon = 18;
// The fields the lines come from, their NULs counted: the category's, and the others'.
constexpr size_t kCategoryFieldSize = 64, kLineFieldSize = 80;

// A JSON string of the text: each byte as the code point of its own number, as the writer's code
// page is unknown, or (utf8) each UTF-8 character as its own.
std::string JsonString(const std::string& text, bool utf8 = false)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (utf8 && c >= 0x80) {
            // The first byte alone gives the length, so the text must already be valid UTF-8.
            // DescribeDatabaseAsJson makes sure of that before it passes utf8 as true.
            const size_t size = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            // Drops the length bits of the first byte; each further byte then adds 6 bits. E2 82
            // AC gives 2, then 0x82, then 0x20AC.
            uint32_t code = c & (size == 4 ? 0x07u : size == 3 ? 0x0Fu : 0x1Fu);
            for (size_t k = 1; k < size && i + k < text.size(); ++k)
                code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
            // One less than the size, as the loop itself steps over the last byte.
            i += size - 1;
            char escaped[16];
            // JSON escapes hold 16 bits, so a larger code is written as two surrogates: 0x1F600
            // less 0x10000 is 0xF600, which gives d83d and de00.
            if (code >= 0x10000) {
                code -= 0x10000;
                std::snprintf(escaped, sizeof escaped, "\\u%04x\\u%04x", 0xD800 + (code >> 10),
                              0xDC00 + (code & 0x3FF));
            } else {
                std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
            }
            out += escaped;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x80) {
            // Bytes are in the writer's code page, not UTF-8: give each one as itself.
            char escaped[8];
            // Always four hex digits: the byte E9 becomes 00e9. With the backslash, the u and the
            // NUL that takes 7 of the 8 bytes.
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

// The checker writes straight into the local result. The texts in it are copies, so the bytes are
// needed only during this call.
DecodedDatabase DecodeDatabase(const uint8_t* bytes, size_t size)
{
    DecodedDatabase database;
    Checker checker(bytes, size, database);
    checker.Run();
    return database;
}

// Texts go out with the bytes they have in the file, control bytes included; main passes each line
// through ShownOnTerminal before printing it.
std::string DescribeDatabase(const DecodedDatabase& d)
{
    std::ostringstream out;
    out << "name:     " << d.name << "\n";
    out << "created:  " << DateText(d.created) << " (" << d.created << ")\n";
    out << "modified: " << DateText(d.modified) << " (" << d.modified << ")\n";
    out << "bounds:   x " << d.minX << " .. " << d.maxX << ", y " << d.minY << " .. " << d.maxY << "\n";
    out << "records:  " << d.recordCount << " (" << d.blocks.size() << " point blocks)\n";
    for (size_t b = 0; b < d.blocks.size(); ++b) {
        const DecodedBlock& block = d.blocks[b];
        out << "block " << b << ": offset " << block.offset << ", " << block.entryCount << " entries, kind "
            << block.kind << ", cells x " << block.minCellX << ".." << block.endCellX << " y " << block.minCellY << ".."
            << block.endCellY << "\n";
    }
    char line[160];
    for (size_t i = 0; i < d.points.size(); ++i) {
        const DecodedPoint& p = d.points[i];
        // Points are numbered from 1, blocks from 0. mapY is the latitude and mapX the longitude,
        // here with all six decimals. snprintf cuts the line at the buffer's size and does not
        // write past it.
        std::snprintf(line, sizeof line, "point %zu: cell (%d, %d), map (%d, %d), lat %s, lon %s, icon %d\n", i + 1,
                      p.cellX, p.cellY, p.mapX, p.mapY, ExactDegrees(p.mapY, true, false).c_str(),
                      ExactDegrees(p.mapX, false, false).c_str(), p.icon);
        out << line;
        static const char* kLabels[] = {"category", "name", "info 1", "info 2", "info 3"};
        // Stops at five because there are five labels; a malformed point with more lines shows
        // only the first five, while the JSON lists them all.
        for (size_t k = 0; k < p.lines.size() && k < 5; ++k) out << "    " << kLabels[k] << ": " << p.lines[k] << "\n";
    }
    return out.str();
}

// Only the points' lines can be read as UTF-8. The name, the title and the violations are written
// byte by byte whatever linesInUtf8 says.
std::string DescribeDatabaseAsJson(const DecodedDatabase& d, bool linesInUtf8)
{
    std::ostringstream out;
    out << "{\n  \"name\": " << JsonString(d.name) << ",\n  \"title\": " << JsonString(d.title)
        << ",\n  \"created\": " << d.created << ",\n  \"modified\": " << d.modified
        << ",\n  \"bounds\": {\"minX\": " << d.minX << ", \"minY\": " << d.minY << ", \"maxX\": " << d.maxX
        << ", \"maxY\": " << d.maxY << "},\n  \"records\": " << d.recordCount << ",\n  \"blocks\": [";
    for (size_t b = 0; b < d.blocks.size(); ++b) {
        const DecodedBlock& k = d.blocks[b];
        out << (b ? ", " : "") << "{\"offset\": " << k.offset << ", \"entries\": " << k.entryCount
            << ", \"kind\": " << k.kind << ", \"cells\": [" << k.minCellX << ", " << k.minCellY << ", " << k.endCellX
            << ", " << k.endCellY << "]}";
    }
    out << "],\n  \"points\": [";
    char number[64];
    for (size_t i = 0; i < d.points.size(); ++i) {
        const DecodedPoint& p = d.points[i];
        // Holds the latitude, then the key and value of the longitude, so that one insertion after
        // "lat" completes both. They are JSON numbers, without quotes.
        std::snprintf(number, sizeof number, "%s, \"lon\": %s", ExactDegrees(p.mapY, true, false).c_str(),
                      ExactDegrees(p.mapX, false, false).c_str());
        out << (i ? "," : "") << "\n    {\"block\": " << p.block << ", \"cell\": [" << p.cellX << ", " << p.cellY
            << "], \"x\": " << p.mapX << ", \"y\": " << p.mapY << ", \"lat\": " << number << ", \"icon\": " << p.icon
            << ", \"lines\": [";
        for (size_t k = 0; k < p.lines.size(); ++k) {
            // Decided for each line on its own: one that is not valid UTF-8 falls back to one
            // escape for each byte, which JsonString can do for any content.
            out << (k ? ", " : "")
                << JsonString(p.lines[k], linesInUtf8 && IsUtf8Text(p.lines[k].data(), p.lines[k].size()));
        }
        out << "]}";
    }
    out << "\n  ],\n  \"violations\": [";
    // Lists the violations only; the warnings reach the user through main, on standard error.
    for (size_t i = 0; i < d.violations.size(); ++i) out << (i ? ", " : "") << JsonString(d.violations[i]);
    out << "]\n}\n";
    return out.str();
}

namespace {

bool IsUtf8(const std::string& text) { return IsUtf8Text(text.data(), text.size()); }

// Windows-1252 to UTF-8; its five unassigned bytes are taken as the C1 controls of those numbers.
std::string FromWindows1252(const std::string& text)
{
    // Entry i belongs to byte 0x80 + i: 0x93 is entry 19, 0x201C, the opening double quotation
    // mark.
    static const uint16_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                       0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    std::string out;
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        // Only 0x80 to 0x9F need the table; all other bytes have the same number in Unicode.
        AppendUtf8(out, c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c);
    }
    return out;
}

// The line as valid UTF-8: as it is where it reads so, or without a character cut short at its
// end where it fills its field (fieldSize - 1 bytes: a cut there may have split one), else read
// as Windows-1252, the device's own code page.
std::string Utf8Line(const std::string& line, size_t fieldSize)
{
    if (IsUtf8(line)) return line;
    // The first condition limits this to a line that fills its field, and a fieldSize of 0 turns
    // it off. At most 3 bytes can be left of a split character, since the longest has 4.
    for (size_t cut = 1; line.size() + 1 == fieldSize && cut <= 3 && cut < line.size(); ++cut) {
        const auto lead = static_cast<unsigned char>(line[line.size() - cut]);
        // A continuation byte: go back one further to find the byte that starts the character.
        if ((lead & 0xC0) == 0x80) continue;
        const size_t size = lead >= 0xC2 && lead <= 0xDF   ? 2
                            : lead >= 0xE0 && lead <= 0xEF ? 3
                            : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                           : 0;
        std::string kept = line.substr(0, line.size() - cut);
        // The character is cut short only when it needs more bytes than are left. A line of 79
        // bytes that ends in E2 82 needs 3 and has 2, so the 77 before it are kept, provided that
        // they are valid themselves.
        if (size > cut && IsUtf8(kept)) return kept;
        // Only the last character can have been split, so the search ends at the first lead byte
        // found.
        break;
    }
    return FromWindows1252(line);
}

// Text for an XML element, so that the converter reads back the same bytes: plain where it holds
// no '&', '<' or "]]>", else in CDATA (its own "]]>" split across two sections), since the default
// reading takes the bytes as they stand and drops only CDATA's markers. A line with a '<' and a
// later '>' cannot come from that reading (it drops markup): it came from --device-text, which
// decodes references, so it is escaped. What XML 1.0 cannot hold at all becomes U+FFFD: control
// bytes other than tab and line breaks, and the noncharacters U+FFFE and U+FFFF.
std::string XmlText(const std::string& line, size_t fieldSize = 0)
{
    const std::string utf8 = Utf8Line(line, fieldSize);
    std::string text;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The two noncharacters are EF BF BE and EF BF BF; the mask treats the last bytes alike.
        // The replacement, EF BF BD, does not match.
        if (c == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xBE) {
            text += "\xEF\xBF\xBD";
            i += 2;
        } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            text += "\xEF\xBF\xBD";
        } else {
            text += static_cast<char>(c);
        }
    }
    const size_t open = text.find('<');
    // The '>' must come after the first '<'. "a > b < c" is therefore no markup and goes into
    // CDATA below.
    const bool markup = open != std::string::npos && text.find('>', open) != std::string::npos;
    if (markup) {
        std::string out;
        for (const char c : text) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
        return out;
    }
    // A '>' alone needs no escape, so such a line stays plain.
    if (text.find_first_of("&<") == std::string::npos && text.find("]]>") == std::string::npos) return text;
    std::string out = "<![CDATA[";
    for (size_t at = 0;;) {
        const size_t end = text.find("]]>", at);
        if (end == std::string::npos) {
            out += text.substr(at);
            break;
        }
        // Ends the section after the two brackets and opens a new one that starts with the '>', so
        // neither holds the full end mark. For "a]]>b" the first holds "a]]" and the second ">b".
        out += text.substr(at, end + 2 - at) + "]]><![CDATA[";
        at = end + 2;
    }
    return out + "]]>";
}

// The symbol of each icon that the built-in map gives back with --icon-by-sym: the first one it
// lists for it; none for an icon it gives no symbol (the default icon, 9).
const std::string& SymbolOfIcon(int32_t icon)
{
    // Built at the first call and kept until the program ends, so the returned references stay
    // valid.
    static const std::vector<std::string> symbols = [] {
        // One slot more than the last icon, so that an icon's number is its index; slot 0 stays
        // empty.
        std::vector<std::string> first(kLastIcon + 1);
        IconSymbolTable table;
        std::vector<std::string> problems;
        ReadIconSymbolTable(kBuiltInIconSymbols, table, problems);
        for (const auto& entry : table.entries) {
            const auto number = static_cast<size_t>(entry.second);  // 1 to 18: the table's own check
            // Later symbols for the same icon are passed over, which keeps the table's first.
            if (first[number].empty()) first[number] = entry.first;
        }
        return first;
    }();
    static const std::string none;
    // The icon is a byte from the file and may be anything from 0 to 255, so its range is tested
    // before it is used as an index.
    return icon >= kFirstIcon && icon <= kLastIcon ? symbols[static_cast<size_t>(icon)] : none;
}

}  // namespace

// Turns map units back into millionths of a degree. Several millionths can fall on one unit, so it
// tries those around the exact inverse and picks the one that is shortest to write.
int64_t ExactMillionths(int32_t units, bool latitude)
{
    const int32_t factor = latitude ? kLatitudeFactor : kLongitudeFactor;
    const int64_t limit = latitude ? kLongestLatitude : kLongestLongitude;
    // Of the millionths on the globe that project to the unit, the one with the fewest digits
    // (1, not 0.999999), and of those the nearest to its exact inverse.
    const double exact = units * 1e8 / factor;
    const auto guess = static_cast<int64_t>(std::llround(exact));
    // The fallback if no candidate projects to the unit: the nearest value, held within the globe.
    int64_t best = std::max(-limit, std::min(limit, guess));
    // Below any real count, so the first candidate that qualifies is always taken.
    int bestZeros = -1;
    double bestDistance = 0;
    for (int64_t m = guess - 8; m <= guess + 8; ++m) {
        // Keeps only values that project to the very same unit, so the degrees written out lead
        // back to the stored position.
        if (m < -limit || m > limit || MulDivRound(static_cast<int32_t>(m), factor) != units) continue;
        int zeros = 0;
        // Counts the trailing zeros: 48500000 has 5, which makes 48.5. The limit of 6, a whole
        // degree, also ends the loop for 0, which stays divisible by 10 for ever.
        for (int64_t rest = m; zeros < 6 && rest % 10 == 0; rest /= 10) ++zeros;
        const double distance = std::fabs(static_cast<double>(m) - exact);
        // More zeros win whatever the distance; the distance decides only between equals.
        if (zeros > bestZeros || (zeros == bestZeros && distance < bestDistance)) {
            best = m;
            bestZeros = zeros;
            bestDistance = distance;
        }
    }
    return best;
}

std::string ExactDegrees(int32_t units, bool latitude, bool trimmed)
{
    const int64_t millionths = ExactMillionths(units, latitude);
    // The sign is split off first: -500000 / 1000000 is 0, and without its own minus sign the
    // result would read 0.500000.
    const uint64_t magnitude = static_cast<uint64_t>(millionths < 0 ? -millionths : millionths);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%s%llu.%06llu", millionths < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 1000000),
                  static_cast<unsigned long long>(magnitude % 1000000));
    std::string text = digits;
    if (!trimmed) return text;
    // The zeros go first and then a bare point: 48.500000 becomes 48.5, and 10.000000 becomes 10.
    // The point stops the erasing, so zeros before it are kept.
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

std::string DescribeDatabaseAsGpx(const DecodedDatabase& database)
{
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"zdr-dump\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    for (const DecodedPoint& p : database.points) {
        // Trimmed degrees, which still project to the stored units because ExactMillionths chose
        // them for that.
        out += "  <wpt lat=\"" + ExactDegrees(p.mapY, true, true) + "\" lon=\"" + ExactDegrees(p.mapX, false, true) +
               "\">\n";
        // A malformed point may have fewer than five lines; a missing one reads as empty and gets
        // no element.
        auto line = [&](size_t i) { return i < p.lines.size() ? p.lines[i] : std::string(); };
        // In the order GPX 1.1 gives the children.
        const struct {
            size_t line;
            const char* element;
        } children[] = {{1, "name"}, {3, "cmt"}, {2, "desc"}, {4, "src"}};
        for (const auto& child : children) {
            if (line(child.line).empty()) continue;
            // The field size lets Utf8Line drop a character that was split when the line was cut
            // to its field.
            out += std::string("    <") + child.element + ">" + XmlText(line(child.line), kLineFieldSize) + "</" +
                   child.element + ">\n";
        }
        const std::string& symbol = SymbolOfIcon(p.icon);
        // The symbol comes from the built-in table and not from a fixed field, so no field size is
        // given. The default icon has none and gets no sym element.
        if (!symbol.empty()) out += "    <sym>" + XmlText(symbol) + "</sym>\n";
        // The category is the first line but is written last, since type follows sym in the
        // schema's order. Its field is the shorter one, 64 bytes.
        if (!line(0).empty()) out += "    <type>" + XmlText(line(0), kCategoryFieldSize) + "</type>\n";
        out += "  </wpt>\n";
    }
    out += "</gpx>\n";
    return out;
}
