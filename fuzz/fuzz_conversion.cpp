// The whole conversion of arbitrary bytes to a database image in memory: whatever the input,
// an image that is made must pass every structural check of the decoder, and a refusal must
// say where and why. A table no one file holds is split, and every part must make such an image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "database/database_writer.h"
#include "database/table_split.h"
#include "gpx/collection/walk_report.h"
#include "gpx/collection/waypoint_collection.h"
#include "platform/platform.h"
#include "own_context.h"
#include "zdr_decoder.h"

static void FixedTime(LocalDateTime* now) { *now = LocalDateTime{2004, 1, 0, 1, 12, 0, 0, 0}; }

// The image of a table as the writer builds it.
static uint8_t* ImageOfTable(const PackedPoint* const* records, int32_t count, const char* path, int32_t* size)
{
    return BuildDatabaseImage(records, count, path, size, MeasureTable(records, count));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PlatformServices fixed = InstalledServices();
    fixed.localDateTime = FixedTime;
    InstallServices(fixed);
    std::string text(reinterpret_cast<const char*>(data), size);
    OwnContext own;  // the program's default templates and icon
    const WaypointTableData& table = own.table;
    WalkFailure failure;
    const char* end = EndOfFileText(text.data(), text.size(), &failure);
    const bool walked = end != nullptr && own.Collect(text.data(), end, &failure) != 0;
    if (!walked) {
        if (failure.at == nullptr || failure.at < text.data() || failure.at > text.data() + text.size()) std::abort();
        TextPosition position = PositionIn(text.data(), failure.at);
        if (position.line < 1 || position.column < 1 || DescribeWalkFailure(failure).empty()) std::abort();
    } else if (table.recordCount == 0) {
        if (DescribeTextWithoutWaypoints(text.data(), end).empty()) std::abort();
    }
    if (walked && table.recordCount > 0) {
        int32_t imageSize = 0;
        uint8_t* image = ImageOfTable(table.records, table.recordCount, "fuzz.zdr", &imageSize);
        if (image != nullptr) {
            DecodedDatabase decoded = DecodeDatabase(image, static_cast<size_t>(imageSize));
            if (!decoded.violations.empty()) std::abort();
            if (decoded.points.size() != static_cast<size_t>(table.recordCount)) std::abort();
            std::free(image);
        } else {
            int32_t next = 0;
            for (const TablePart& part : SplitTable(table.records, table.recordCount)) {
                if (part.first != next || part.count <= 0) std::abort();
                next += part.count;
                image = ImageOfTable(table.records + part.first, part.count, "fuzz-1.zdr", &imageSize);
                if (image == nullptr) std::abort();
                DecodedDatabase decoded = DecodeDatabase(image, static_cast<size_t>(imageSize));
                std::free(image);
                if (!decoded.violations.empty() || decoded.points.size() != static_cast<size_t>(part.count))
                    std::abort();
            }
            if (next != table.recordCount) std::abort();
        }
    }
    return 0;
}
