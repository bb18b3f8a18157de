// A prototype of a two-stage reader, for measuring only: stage one marks every '<' and '>' of
// the text in a bitmap, in one SSE2 pass; stage two walks that index with a stack of open elements, makes a
// record of every wpt (the program's default job) with the default templates' children (type, name, desc) taken
// as raw text, and the real writer writes the file. It skips what a faithful reader must do
// (quotes that hide a '>', references, CDATA in texts, the grammar's failures), so its time is a
// lower bound of the design, not a reader.
//
//   index-walk-prototype IN.gpx OUT.zdr   prints the phases' times in milliseconds
#include <emmintrin.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "database/database_writer.h"
#include "model/coordinates.h"
#include "model/waypoint_record.h"
#include "platform/platform.h"
#include "platform/whole_file.h"

namespace {

double Now()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Stage one: a bit for every '<' and '>' of the text, sixteen bytes to a mask, in one pass with
// one store per block and no branch per byte.
void IndexAngles(const char* text, size_t size, std::vector<uint16_t>& masks)
{
    masks.assign(size / 16 + 2, 0);
    const __m128i opens = _mm_set1_epi8('<'), closes = _mm_set1_epi8('>');
    size_t at = 0;
    uint16_t* out = masks.data();
    for (; at + 16 <= size; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        *out++ = static_cast<uint16_t>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, opens), _mm_cmpeq_epi8(bytes, closes))));
    }
    uint16_t tail = 0;
    for (size_t k = 0; at + k < size; ++k) {
        if (text[at + k] == '<' || text[at + k] == '>') tail = static_cast<uint16_t>(tail | (1u << k));
    }
    *out = tail;
}

// The first marked offset at or after from, or size.
inline size_t NextMarked(const std::vector<uint16_t>& masks, size_t from, size_t size)
{
    size_t block = from / 16;
    unsigned mask = static_cast<unsigned>(masks[block]) >> (from % 16) << (from % 16);
    const size_t blocks = size / 16 + 1;
    while (mask == 0) {
        if (++block >= blocks) return size;
        mask = masks[block];
    }
    return block * 16 + static_cast<size_t>(__builtin_ctz(mask));
}

bool NameIs(const char* p, const char* end, const char* name, size_t length)
{
    return end - p >= static_cast<std::ptrdiff_t>(length) && std::memcmp(p, name, length) == 0 &&
           (p + length == end || p[length] == ' ' || p[length] == '>' || p[length] == '/' || p[length] == '\t' ||
            p[length] == '\n' || p[length] == '\r');
}

// The value of attribute name in [from, to), or false.
bool Attribute(const char* from, const char* to, const char* name, const char*& begin, const char*& end)
{
    const size_t length = std::strlen(name);
    for (const char* p = from; p + length + 2 < to; ++p) {
        if ((p[-1] == ' ' || p[-1] == '\t' || p[-1] == '\n') && std::memcmp(p, name, length) == 0 && p[length] == '=') {
            const char quote = p[length + 1];
            begin = p + length + 2;
            end = static_cast<const char*>(std::memchr(begin, quote, static_cast<size_t>(to - begin)));
            return end != nullptr;
        }
    }
    return false;
}

void CopyText(char* field, size_t size, const char* begin, const char* end)
{
    size_t length = static_cast<size_t>(end - begin);
    if (length > size - 1) length = size - 1;
    std::memcpy(field, begin, length);
    field[length] = '\0';
}

// Stage two.
void Walk(const char* text, size_t size, const std::vector<uint16_t>& masks, std::deque<WaypointRecord>& table)
{
    struct Open {
        const char* name;
        const char* content;
    };
    std::vector<Open> stack;
    WaypointRecord* point = nullptr;
    size_t pointDepth = 0;
    auto nextClose = [&](size_t from) {
        size_t at = NextMarked(masks, from, size);
        while (at < size && text[at] != '>') at = NextMarked(masks, at + 1, size);
        return at;
    };
    for (size_t at = NextMarked(masks, 0, size); at < size; at = NextMarked(masks, at + 1, size)) {
        const char* p = text + at;
        if (*p != '<') continue;
        const char next = p[1];
        const size_t close = nextClose(at + 1);
        if (close >= size) return;
        const char* gt = text + close;
        if (next == '!' || next == '?') {
            // A comment, a declaration or an instruction: to the next '>' (a prototype's shortcut).
            at = close;
            continue;
        }
        if (next == '/') {
            if (stack.empty()) return;
            const Open open = stack.back();
            stack.pop_back();
            if (point != nullptr && stack.size() == pointDepth + 1) {
                // A child of the point: its text may fill a template.
                const char* name = open.name;
                if (NameIs(name, gt, "type", 4)) CopyText(point->category, sizeof point->category, open.content, p);
                if (NameIs(name, gt, "name", 4)) CopyText(point->pointName, sizeof point->pointName, open.content, p);
                if (NameIs(name, gt, "desc", 4)) CopyText(point->info1, sizeof point->info1, open.content, p);
            } else if (point != nullptr && stack.size() == pointDepth) {
                point = nullptr;
            }
            at = close;
            continue;
        }
        const char* name = p + 1;
        const bool selfClosing = gt[-1] == '/';
        if (NameIs(name, gt, "wpt", 3)) {
            const char *lonBegin, *lonEnd, *latBegin, *latEnd;
            if (Attribute(name, gt, "lon", lonBegin, lonEnd) && Attribute(name, gt, "lat", latBegin, latEnd)) {
                WaypointRecord* record = &table.emplace_back();
                const MapPoint place = ProjectLonLat(lonBegin, lonEnd, latBegin, latEnd);
                record->x = place.x;
                record->y = place.y;
                record->icon = 9;
                record->kind = kPointRecordKind;
                if (!selfClosing) {
                    point = record;
                    pointDepth = stack.size();
                }
            }
        }
        if (!selfClosing) stack.push_back({name, gt + 1});
        at = close;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: index-walk-prototype IN.gpx OUT.zdr\n");
        return 2;
    }
    const double start = Now();
    int32_t size = 0;
    FileFailure failure;
    char* text = ReadWholeFile(argv[1], &size, &failure);
    if (text == nullptr) return 1;
    const double read = Now();
    std::vector<uint16_t> masks;
    IndexAngles(text, static_cast<size_t>(size), masks);
    const double indexed = Now();
    WaypointTableData table;
    ReserveRecordsForText(table, static_cast<size_t>(size));
    std::deque<WaypointRecord> filled;
    Walk(text, static_cast<size_t>(size), masks, filled);
    for (const WaypointRecord& record : filled) AddRecord(table, record);
    const double walked = Now();
    const TableLayout layout = MeasureTable(table.records, table.recordCount);
    int written = 0;
    if (layout.fitsOneWindow && layout.blockCount <= kMostBlocks) {
        FileFailure unwritten;
        written = WriteDatabase(table.records, table.recordCount, argv[2], layout, &unwritten) ? 1 : 0;
    }
    const double done = Now();
    std::printf("read %.1f index %.1f walk %.1f write %.1f total %.1f points %d%s\n", read - start, indexed - read,
                walked - indexed, done - walked, done - start, table.recordCount, written ? "" : " (not written)");
    ReleaseRecords(table);
    std::free(text);
    return 0;
}
