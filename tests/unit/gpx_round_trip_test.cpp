// zdr-dump --gpx read back by the converter with the round trip's templates and the built-in
// icon map: the same positions, icons and texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpx/collection/icon_symbols.h"
#include "gpx/collection/waypoint_collection.h"
#include "own_context.h"
#include "zdr_decoder.h"

namespace {

struct Point {
    int32_t x, y, icon;
    std::vector<std::string> lines;
};

// The points as zdr-dump writes them and the converter reads them again.
std::vector<Point> ThroughGpx(const std::vector<Point>& points, std::string* gpx = nullptr)
{
    DecodedDatabase database;
    for (const Point& p : points) database.points.push_back({0, 0, 0, p.x, p.y, 3, p.icon, p.lines});
    const std::string text = DescribeDatabaseAsGpx(database);
    if (gpx != nullptr) *gpx = text;
    IconSymbolTable symbols;
    std::vector<std::string> problems;
    EXPECT_TRUE(ReadIconSymbolTable(kBuiltInIconSymbols, symbols, problems));
    OwnContext own({"<type>", "<name>", "<desc>", "<cmt>", "<src>"}, 9);
    own.context.symbols = &symbols;
    EXPECT_EQ(1, own.Collect(text));
    std::vector<Point> read;
    for (int32_t i = 0; i < own.table.recordCount; ++i) {
        const WaypointRecord r = UnpackRecord(*own.table.records[i]);
        read.push_back({r.x, r.y, r.icon, {r.category, r.pointName, r.info1, r.info2, r.info3}});
    }
    return read;
}

bool operator==(const Point& a, const Point& b)
{
    return a.x == b.x && a.y == b.y && a.icon == b.icon && a.lines == b.lines;
}

std::ostream& operator<<(std::ostream& out, const Point& p)
{
    out << "(" << p.x << ", " << p.y << ") icon " << p.icon;
    for (const std::string& line : p.lines) out << " [" << line << "]";
    return out;
}

}  // namespace

TEST(GpxRoundTrip, PositionsIconsAndTextsComeBackAsTheyWere)
{
    std::vector<Point> points;
    // Every icon, each at the poles and the antimeridian and in between.
    const int32_t xs[] = {15320889, -15320889, 0, 1, -1, 250123, 1002290};
    const int32_t ys[] = {10000000, -10000000, 0, 1, -1, 5375547, 111111};
    for (int32_t icon = 1; icon <= 18; ++icon) {
        points.push_back({xs[icon % 7], ys[(icon * 3) % 7], icon, {"c" + std::to_string(icon), "n", "", "", ""}});
    }
    // Texts the default reading takes as they stand: '&' and references as written, a "]]>",
    // blanks and line breaks kept, a lone '<'.
    points.push_back(
        {5, 5, 9, {"Tom &amp; Jerry", "a]]>b]]>", "x < y & z", "  two  blanks\tand a tab  ", "line\nbreak"}});
    points.push_back({6, 6, 9, {"", "", "", "", "only the last"}});
    points.push_back({7, 7, 9, {"\xc3\xb6l & \xe6\x9d\xb1", "", "&#233;", "", ""}});
    EXPECT_EQ(points, ThroughGpx(points));
}

TEST(GpxRoundTrip, TextsThatAreNoUtf8)
{
    std::string gpx;
    // A line that fills its field may end in a character it cut short; a shorter one was not cut.
    const std::string full(77, 'f'), category(61, 'c');
    const std::vector<Point> read = ThroughGpx(
        {{0, 0, 9, {"Caf\xe9", full + "\xc3\xa9", full + "\xe6\x9d", "markup <b> & more", "bad \x01 byte"}},
         {0, 0, 9, {category + "\xe6\x9d", "Caf\xc3", "", "", ""}}},
        &gpx);
    // Windows-1252 as UTF-8; a character cut short at the end left out; a line with markup in it
    // came from decoded text, so it is escaped for --device-text; a control byte is no XML.
    EXPECT_EQ((std::vector<std::string>{"Caf\xc3\xa9", full + "\xc3\xa9", full, "markup &lt;b&gt; &amp; more",
                                        "bad \xef\xbf\xbd byte"}),
              read[0].lines);
    EXPECT_EQ((std::vector<std::string>{category, "Caf\xc3\x83", "", "", ""}), read[1].lines);
    EXPECT_NE(std::string::npos, gpx.find("<wpt lat=\"0\" lon=\"0\">"));
}

TEST(GpxRoundTrip, ExactDegreesAreTheShortestThatProjectBack)
{
    const struct {
        int32_t units;
        bool latitude;
        const char* degrees;
    } cases[] = {
        {10000000, true, "90"},     {-10000000, true, "-90"}, {111111, true, "1"},  {15320889, false, "180"},
        {-15320889, false, "-180"}, {0, false, "0"},          {1, true, "0.00001"}, {-1, false, "-0.00001"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.degrees, ExactDegrees(c.units, c.latitude, true)) << c.units;
}
