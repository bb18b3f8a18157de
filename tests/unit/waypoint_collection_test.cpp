/*
 * Runs GPX texts through the waypoint collection and checks the records, counters and failures it
 * leaves behind. A test sets limits, selection, file title or repeats on the context of an
 * OwnContext, then calls its Collect, which walks the text and fills the table, and last unpacks
 * the records to compare them. Settings must be in place before that call, and the counters are
 * read after it. Three helpers wrap these steps and return plain strings and counts. The last two
 * tests need no table and check how a symbol is read and where a file's text ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpx/collection/icon_symbols.h"
#include "gpx/collection/point_repeats.h"
#include "gpx/collection/walk_report.h"
#include "gpx/collection/waypoint_collection.h"
#include "own_context.h"
#include "support/worker_pool.h"
#include "test_support.h"

namespace {

// The result is 1 when the walk got through the text, even with no waypoint found, and 0 when it
// failed; names can be filled in both cases.
struct Collected {
    int result;
    std::vector<std::string> names;  // pointName of every record, in table order
};

// The names are copied into strings, so the result does not depend on the table, which belongs to
// the local context.
Collected Collect(const std::string& text)
{
    OwnContext own;
    Collected collected{own.Collect(text), {}};
    for (int32_t i = 0; i < own.table.recordCount; ++i)
        collected.names.push_back(UnpackRecord(*own.table.records[i]).pointName);
    return collected;
}

}  // namespace

TEST(WaypointCollection, Cases)
{
    // Result and names are separate expectations. The nested wpt case returns 0 and still has one
    // name, because a record made before the failure stays in the table. A bare < fails the walk
    // outside a waypoint but not inside one, and a comment, declaration, instruction or CDATA
    // section without its end fails it before the waypoint behind it counts.
    const struct {
        const char* what;
        std::string text;
        int result;
        std::vector<std::string> names;
    } cases[] = {
        {"empty text", "", 1, {}},
        {"plain text", "just words", 1, {}},
        {"bare waypoint", "<wpt lat=\"1\" lon=\"2\"/>", 1, {""}},
        {"wpt/ is a waypoint without a position: left out", "<gpx><wpt/></gpx>", 1, {}},
        {"other names give none", "<gpx><WPT lat='1' lon='1'/><gpx:wpt lat='1' lon='1'/></gpx>", 1, {}},
        {"their inner text is walked", "<gpx:wpt><wpt lat='1' lon='1'><name>in</name></wpt></gpx:wpt>", 1, {"in"}},
        {"missing lon",
         "<gpx><wpt lat='1'><name>a</name></wpt><wpt lat='1' lon='1'><name>b</name></wpt></gpx>",
         1,
         {"b"}},
        {"missing lat", "<gpx><wpt lon='1'><name>a</name></wpt></gpx>", 1, {}},
        {"nested wpt", "<gpx><wpt lat='1' lon='1'><wpt lat='2' lon='2'></wpt></wpt></gpx>", 0, {""}},
        {"comment before the root", "<!-- made by hand --><gpx><wpt lat='1' lon='1'/></gpx>", 1, {""}},
        {"comments between waypoints",
         "<gpx><wpt lat='1' lon='1'><name>a</name></wpt><!-- </gpx> --><wpt lat='1' lon='1'><name>b</name></wpt></gpx>",
         1,
         {"a", "b"}},
        {"a document type with an internal subset",
         "<?xml version='1.0'?><!DOCTYPE gpx [<!ENTITY e \"]>\"><!-- ] > -->]><gpx><wpt lat='1' lon='1'/></gpx>",
         1,
         {""}},
        {"processing instructions of any target",
         "<?xml-stylesheet href='a?>'?><gpx><?app x?><wpt lat='1' lon='1'/></gpx>",
         1,
         {""}},
        {"empty elements written <name/>",
         "<gpx><metadata/><trk/><rte><extensions><trp:ShapingPoint/></extensions></rte><wpt lat='1' lon='1'>"
         "<ele/><name>n</name></wpt></gpx>",
         1,
         {"n"}},
        {"a comment that never ends", "<gpx><!-- <wpt lat='1' lon='1'/></gpx>", 0, {}},
        {"a declaration that never ends", "<!DOCTYPE gpx [ ><gpx><wpt lat='1' lon='1'/></gpx>", 0, {}},
        {"an instruction that never ends", "<gpx><?app <wpt lat='1' lon='1'/></gpx>", 0, {}},
        {"a CDATA section that never ends", "<gpx><![CDATA[ <wpt lat='1' lon='1'/></gpx>", 0, {}},
        {"wpt inside rte and trk count",
         "<gpx><rte><wpt lat='1' lon='1'><name>r</name></wpt></rte><trk><trkseg><wpt lat='1' lon='1'><name>t</name>"
         "</wpt></trkseg></trk></gpx>",
         1,
         {"r", "t"}},
        {"routes and tracks give none",
         "<?xml version='1.0'?><gpx><metadata><name>m</name></metadata><wpt lat='1' lon='1'><name>w</name></wpt>"
         "<rte><rtept lat='1' lon='1'><name>p</name></rtept></rte><trk><trkseg><trkpt lat='1' lon='1'><ele>3</ele>"
         "</trkpt></trkseg></trk></gpx>",
         1,
         {"w"}},
        {"bare < outside waypoints", "<gpx><metadata><desc>a < b</desc></metadata></gpx>", 0, {}},
        {"bare < inside a waypoint",
         "<gpx><wpt lat='1' lon='1'><desc>a < b</desc><name>n</name></wpt></gpx>",
         1,
         {"n"}},
        {"escaped < outside waypoints", "<gpx><metadata><desc>a &lt; b</desc></metadata></gpx>", 1, {}},
        {"a bad lat leaves the waypoint out",
         "<wpt lat='north' lon='1'><name>a</name></wpt><wpt lat='+1' lon='1'><name>b</name></wpt>",
         1,
         {"b"}},
    };
    for (const auto& c : cases) {
        Collected collected = Collect(c.text);
        EXPECT_EQ(c.result, collected.result) << c.what;
        EXPECT_EQ(c.names, collected.names) << c.what;
    }
}

TEST(WaypointCollection, LeavesOutWaypointsWhosePositionCannotBeRead)
{
    // A position read as 0 would put the point on the equator or the prime meridian in silence.
    const struct {
        const char* lon;
        const char* lat;
        bool kept;
        bool latitude;  // which one is reported
        DecimalReading reading;
    } cases[] = {
        {"2.5", "+48.5", true, false, DecimalReading::kReadable},
        {"-180", "90", true, false, DecimalReading::kReadable},
        {"2.5", "48,5", false, true, DecimalReading::kNotANumber},
        {"2.5", "48.5e0", false, true, DecimalReading::kNotANumber},
        {"", "48.5", false, false, DecimalReading::kNotANumber},
        {"-", "48.5", false, false, DecimalReading::kNotANumber},
        {"180.000001", "0", false, false, DecimalReading::kBeyondRange},
        {"0", "-90.5", false, true, DecimalReading::kBeyondRange},
        {"0", "5000", false, true, DecimalReading::kBeyondRange},  // would wrap to a small number
        {"x", "95", false, false, DecimalReading::kNotANumber},    // lon is looked at first
    };
    for (const auto& c : cases) {
        StringList templates, missing;
        // Template 1 fills pointName, so giving it <name> is enough to tell p and q apart.
        for (int k = 0; k < kTemplateCount; ++k) templates.Add(k == 1 ? "<name>" : "");
        WaypointTableData table;
        ConversionContext context(templates, 9, table, missing, ProcessTagHashBase());
        // The second waypoint, q, is always readable. It shows that a left-out waypoint neither
        // stops the walk nor fails it: the result stays 1 and q is the last record in each case.
        const std::string text = std::string("<gpx><wpt lon=\"") + c.lon + "\" lat=\"" + c.lat +
                                 "\"><name>p</name></wpt><wpt lon='1' lat='1'><name>q</name></wpt></gpx>";
        ASSERT_EQ(1, CollectWaypoints(text.data(), text.data() + text.size(), context)) << c.lon << " " << c.lat;
        EXPECT_EQ(c.kept ? 2 : 1, table.recordCount) << c.lon << " " << c.lat;
        EXPECT_STREQ("q", UnpackRecord(*table.records[table.recordCount - 1]).pointName);
        // This has to be an ASSERT, since the lines below read skipped[0]. At most one entry is
        // expected per text, even when both values are bad, because the first one found wrong is
        // reported and ends the check.
        ASSERT_EQ(c.kept ? 0u : 1u, context.skipped.size());
        EXPECT_EQ(c.kept ? 0 : 1, context.skippedCount);
        if (!c.kept) {
            const SkippedWaypoint& skipped = context.skipped[0];
            EXPECT_EQ(c.latitude, skipped.latitude) << c.lon << " " << c.lat;
            EXPECT_EQ(static_cast<int>(c.reading), static_cast<int>(skipped.reading)) << c.lon << " " << c.lat;
            EXPECT_EQ('"', *skipped.at) << "the value's quote";
            // The value is reported as written, without its quotes: for "48,5" the view covers
            // those four characters.
            EXPECT_EQ(std::string(c.latitude ? c.lat : c.lon), std::string(skipped.value.begin, skipped.value.end));
        }
        ReleaseRecords(table);
    }
}

TEST(WaypointCollection, StopsAtTheRecordLimit)
{
    std::string text = "<gpx>";
    for (int i = 0; i < 5; ++i) text += "<wpt lat='1' lon='1'/>";
    text += "</gpx>";
    WalkFailure failure;
    OwnContext own;
    // The limit has to be set before the walk. With 3 allowed and 5 in the text, the fourth
    // waypoint fails the walk, while the three records already made stay in the table.
    own.context.recordLimit = 3;
    EXPECT_EQ(0, own.Collect(text, &failure));
    EXPECT_EQ(3, own.table.recordCount) << "no record is made past the limit";
    EXPECT_EQ(static_cast<int>(WalkProblem::kTooManyPoints), static_cast<int>(failure.problem));
    // "<gpx>" is 5 bytes and each waypoint 22, so the fourth begins at 5 + 66 = 71. The failure
    // points at the start of the waypoint that was refused, not behind it.
    EXPECT_EQ(5 + 3 * 22, failure.at - text.data()) << "the fourth waypoint";
}

TEST(WaypointCollection, RecordFields)
{
    // The templates go by position: the first fills category and the second pointName. In the text
    // <name> stands before <type>, so the fields follow the templates and not the order of the
    // children.
    OwnContext own({"<type>", "<name>", "<desc>", "", ""}, 12);
    ASSERT_EQ(1, own.Collect("<gpx><wpt lon=\"2.294481\" lat=\"48.858222\" lon=\"9\"><name>Eiffel</name>"
                             "<type>T</type></wpt></gpx>"));
    ASSERT_EQ(1, own.table.recordCount);
    const WaypointRecord record = UnpackRecord(*own.table.records[0]);
    EXPECT_EQ(195297, record.x) << "the first lon is used";
    EXPECT_EQ(5428691, record.y);
    EXPECT_EQ(12, record.icon);
    EXPECT_EQ(3, record.kind);
    EXPECT_STREQ("T", record.category);
    EXPECT_STREQ("Eiffel", record.pointName);
    // Starts at the terminator itself, index 6 for "Eiffel", and runs to the end of the field, so
    // leftover bytes behind a short name would show.
    for (size_t i = std::strlen(record.pointName); i < sizeof record.pointName; ++i) {
        EXPECT_EQ(0, record.pointName[i]) << "the field is zero behind its text";
    }
}

TEST(WaypointCollection, IconNumberKeepsItsLow16Bits)
{
    OwnContext own({"<type>", "<name>", "<desc>", "", ""}, 0x12345);
    ASSERT_EQ(1, own.Collect("<wpt lat='1' lon='1'/>"));
    // 0x12345 is 74565; without its upper bits 0x2345, or 9029, remains. A larger number is cut
    // without an error.
    EXPECT_EQ(0x2345, UnpackRecord(*own.table.records[0]).icon);
}

TEST(WaypointCollection, NestingIsBoundedAt256Levels)
{
    // Level 1 is the whole text; a waypoint at level 256 still counts, a walk at level 257 fails.
    auto nested = [](int elements, const std::string& core) {
        // The end tags are written in reverse order so that each closes its own element. Every
        // element has its own name, which keeps an inner end tag from closing an outer one.
        std::string text;
        for (int i = 0; i < elements; ++i) text += "<e" + std::to_string(i) + ">";
        text += core;
        for (int i = elements - 1; i >= 0; --i) text += "</e" + std::to_string(i) + ">";
        return text;
    };
    // The whole text is level 1 and each element adds one, so inside 255 elements the core is read
    // at level 256, the last allowed. A waypoint there counts, and <leaf /> passes because it has
    // no inner text to walk. <leaf>x</leaf> would need level 257 and fails.
    EXPECT_EQ(1, Collect(nested(255, "<wpt lat='1' lon='1'/>")).result);
    EXPECT_EQ(1u, Collect(nested(255, "<wpt lat='1' lon='1'/>")).names.size());
    EXPECT_EQ(1, Collect(nested(255, "<leaf />")).result);
    EXPECT_EQ(0, Collect(nested(255, "<leaf>x</leaf>")).result) << "its inner text would be walked at level 257";
    EXPECT_EQ(0, Collect(nested(300, "")).result);
}

TEST(WaypointCollection, MillionLevelsDeepIsRefusedQuickly)
{
    // Here every level is closed under one name, which makes 7 MB of tags. Searching the rest of
    // the text for an end tag anew at each level would mean reading those megabytes up to a
    // million times.
    std::string deep;
    for (int i = 0; i < 1000000; ++i) deep += "<n>";
    for (int i = 0; i < 1000000; ++i) deep += "</n>";
    EXPECT_EQ(0, Collect(deep).result);
    // The opposite shape: nothing is closed, the names repeat after 1000 and each tag has an
    // attribute, so a search for an end tag finds none before the end of the text.
    std::string distinct;
    for (int i = 0; i < 1000000; ++i) distinct += "<n" + std::to_string(i % 1000) + " a='1'>";
    EXPECT_EQ(0, Collect(distinct).result);
}

TEST(WaypointCollection, DenseWaypointsOutgrowTheRoomMadeForTheirText)
{
    // A large text gets room for a waypoint per few hundred bytes; waypoints of 50 bytes hold
    // several times as many, so the table grows past that room and keeps every record in order.
    std::string text = "<gpx>";
    const int count = 120000;
    // Each waypoint takes 41 to 46 bytes, depending on the digits of its number, so the text comes
    // to about 5.4 MB. The number as name shows whether a record was lost or moved when the table
    // grew.
    for (int i = 0; i < count; ++i) text += "<wpt lat='1' lon='2'><name>" + std::to_string(i) + "</name></wpt>";
    text += "</gpx>";
    Collected collected = Collect(text);
    // Both checks must stop the test on failure, as the loop below indexes names up to count - 1.
    ASSERT_EQ(1, collected.result);
    ASSERT_EQ(static_cast<size_t>(count), collected.names.size());
    // Every 997th name is a sample across the table. The last record, 119999, is no multiple of
    // 997, so it gets a check of its own.
    for (int i = 0; i < count; i += 997) EXPECT_EQ(std::to_string(i), collected.names[static_cast<size_t>(i)]);
    EXPECT_EQ(std::to_string(count - 1), collected.names.back());
}

namespace {

// The first track's points lie about 0, 11, 22, 111 and 122 m along a meridian, which the spacing
// cases rely on. The second track has neither name nor description, and the middle route point has
// no lon. Moving a point or adding a child changes the expected lists below.
const char kHike[] =
    "<gpx><wpt lat='1' lon='1'><name>W</name></wpt>"
    "<trk><name>Morning hike</name><trkseg>"
    "<trkpt lat='46.0' lon='7.0'/><trkpt lat='46.0001' lon='7.0'/><trkpt lat='46.0002' lon='7.0'/>"
    "<trkpt lat='46.0010' lon='7.0'/><trkpt lat='46.0011' lon='7.0'/></trkseg><desc>Along the lake</desc></trk>"
    "<trk><trkseg><trkpt lat='47' lon='8'/><trkpt lat='47.5' lon='8'/></trkseg></trk>"
    "<rte><name>R</name><rtept lat='46' lon='7'/><rtept lat='46'/><rtept lat='46.1' lon='7.1'/></rte></gpx>";

// In thinned, index 0 counts waypoints and index 2 track points.
struct Points {
    std::vector<std::string> names, infos;
    std::vector<std::string> missing;
    int64_t thinned[3];
    std::vector<std::string> skipped;
};

Points CollectHike(uint8_t kinds, int32_t every, double spacing)
{
    // The first template goes to category, the second to pointName and the third to info1. The
    // space before <@number> stays when both names are empty, so a waypoint is called " 1".
    OwnContext own({"<@file>", "<@trk:name><@rte:name> <@number>", "<@trk:desc>", "", ""});
    own.context.pointKinds = kinds;
    own.context.selection.keepEvery = every;
    own.context.selection.keepSpacing = spacing;
    own.context.fileTitle = "hike";
    EXPECT_EQ(1, own.Collect(kHike));
    // The missing tags are known after the walk, so this has to follow Collect.
    Points points{{}, {}, own.MissingTagNames(), {}, {}};
    for (int32_t i = 0; i < own.table.recordCount; ++i) {
        points.names.push_back(UnpackRecord(*own.table.records[i]).pointName);
        points.infos.push_back(UnpackRecord(*own.table.records[i]).info1);
        EXPECT_STREQ("hike", UnpackRecord(*own.table.records[i]).category);
    }
    for (int k = 0; k < 3; ++k) points.thinned[k] = own.context.thinnedOut[k];
    for (const SkippedWaypoint& skipped : own.context.skipped)
        points.skipped.push_back(DescribeSkippedWaypoint(skipped));
    return points;
}

}  // namespace

TEST(WaypointCollection, TemplatesNameTheRouteOrTrackTheNumberAndTheFile)
{
    // Zero for both thinning values keeps all points, so the numbering can be seen without gaps
    // from thinning. The route then goes from "R 1" to "R 3", as the point without lon still uses
    // up number 2.
    Points points = CollectHike(kWaypointElements | kTrackPointElements | kRoutePointElements, 0, 0);
    // Numbers run within each route or track, and among the waypoints; a route point without a
    // position is left out but counted.
    EXPECT_EQ((std::vector<std::string>{" 1", "Morning hike 1", "Morning hike 2", "Morning hike 3", "Morning hike 4",
                                        "Morning hike 5", " 1", " 2", "R 1", "R 3"}),
              points.names);
    // <desc> comes after the points in the first track, so it must be found before their records
    // are made. Record 6 is the first point of the second track, and its empty text shows that the
    // description does not carry over.
    EXPECT_EQ("Along the lake", points.infos[1]) << "a child after the points names the track too";
    EXPECT_EQ("", points.infos[6]);
    // A tag is listed as soon as one point has no value for it, here the waypoint outside any
    // track or route, even though other points did find it. Each is listed once.
    EXPECT_EQ((std::vector<std::string>{"@trk:name", "@rte:name", "@trk:desc"}), points.missing);
    EXPECT_EQ((std::vector<std::string>{"the route point has no lon attribute"}), points.skipped);
}

TEST(WaypointCollection, ThinningKeepsEveryNthTheFarEnoughAndEachFirstAndLast)
{
    // A point is kept when it is far enough, in count and in metres, from the last one kept. With
    // 2 and 50 m, point 3 is two points on but 22 m away, so it goes; point 4, three on and 111 m
    // away, stays. Point 5 stays as the last of its track, although just 11 m further on. The
    // second track keeps both points, being its first and last.
    const struct {
        int32_t every;
        double spacing;
        std::vector<std::string> names;
        int64_t thinned;
    } cases[] = {
        {2, 0, {"Morning hike 1", "Morning hike 3", "Morning hike 5", " 1", " 2"}, 2},
        {10, 0, {"Morning hike 1", "Morning hike 5", " 1", " 2"}, 3},
        {0, 50, {"Morning hike 1", "Morning hike 4", "Morning hike 5", " 1", " 2"}, 2},
        {0, 200, {"Morning hike 1", "Morning hike 5", " 1", " 2"}, 3},
        {2, 50, {"Morning hike 1", "Morning hike 4", "Morning hike 5", " 1", " 2"}, 2},
    };
    for (const auto& c : cases) {
        Points points = CollectHike(kTrackPointElements, c.every, c.spacing);
        EXPECT_EQ(c.names, points.names) << c.every << " " << c.spacing;
        EXPECT_EQ(c.thinned, points.thinned[2]) << c.every << " " << c.spacing;
    }
    // Waypoints are never thinned.
    EXPECT_EQ((std::vector<std::string>{" 1"}), CollectHike(kWaypointElements, 2, 1000).names);
}

namespace {

// Places by name, for the areas: two beside the antimeridian, one on the prime meridian, one on
// the edge of the box below.
const char kPlaces[] =
    "<gpx><wpt lat='-17.7' lon='179.5'><name>Fiji</name></wpt>"
    "<wpt lat='-13.8' lon='-171.8'><name>Samoa</name></wpt>"
    "<wpt lat='51.4779' lon='0'><name>Greenwich</name></wpt>"
    "<wpt lat='51.5007' lon='-0.1246'><name>Big Ben</name></wpt>"
    "<wpt lat='40' lon='-74'><name>Edge</name></wpt>"
    "<wpt lat='40.7128' lon='-74.0060'><name>New York</name></wpt></gpx>";

// Returns the names of the waypoints that passed the selection, in table order, and through
// outside the number left out. Index 0 of the counter is the one for waypoints.
std::vector<std::string> PlacesKept(const PointSelection& selection, int64_t* outside)
{
    OwnContext own({"", "<name>", "", "", ""});
    own.context.selection = selection;
    EXPECT_EQ(1, own.Collect(kPlaces));
    std::vector<std::string> names;
    for (int32_t i = 0; i < own.table.recordCount; ++i) names.push_back(UnpackRecord(*own.table.records[i]).pointName);
    *outside = own.context.outside[0];
    return names;
}

}  // namespace

TEST(WaypointCollection, AnAreaKeepsThePointsInsideItsEdgesIncludedAndAcrossTheAntimeridian)
{
    // The edges come in the order south, west, north, east, in millionths of a degree, so 40000000
    // is 40 degrees.
    auto within = [](int32_t south, int32_t west, int32_t north, int32_t east) {
        PointSelection selection;
        selection.within = true;
        selection.south = south, selection.west = west, selection.north = north, selection.east = east;
        return selection;
    };
    // Takes the selection by value and adds a circle to it, so a box and a circle can be combined
    // in one case. The radius is in metres, unlike the coordinates.
    auto around = [](PointSelection selection, int32_t lat, int32_t lon, double metres) {
        selection.nearby = true;
        selection.nearLat = lat, selection.nearLon = lon, selection.nearMetres = metres;
        return selection;
    };
    // A west edge greater than the east edge means the box runs across the antimeridian: from 179
    // to -170 it holds both 179.5 and -171.8. In the last case a point must pass both tests: New
    // York is the centre of the circle but lies outside the box.
    const struct {
        PointSelection selection;
        std::vector<std::string> kept;
    } cases[] = {
        {within(40000000, -80000000, 52000000, 1000000), {"Greenwich", "Big Ben", "Edge", "New York"}},
        {within(40000000, -75000000, 41000000, -74000000), {"Edge", "New York"}},  // its edges belong to it
        {within(-20000000, 179000000, -10000000, -170000000), {"Fiji", "Samoa"}},  // west above east
        {within(-20000000, 179000000, -10000000, 179900000), {"Fiji"}},
        // Big Ben is 8.99 km from Greenwich, New York 5,580 km and the edge 5,629 km.
        {around(PointSelection(), 51477900, 0, 8900), {"Greenwich"}},
        {around(PointSelection(), 51477900, 0, 9100), {"Greenwich", "Big Ben"}},
        {around(PointSelection(), 51477900, 0, 5600000), {"Greenwich", "Big Ben", "New York"}},
        {around(within(45000000, -10000000, 60000000, 10000000), 40712800, -74006000, 5600000),
         {"Greenwich", "Big Ben"}},
    };
    for (const auto& c : cases) {
        int64_t outside = 0;
        EXPECT_EQ(c.kept, PlacesKept(c.selection, &outside));
        // Kept and left-out places must add up to the six of kPlaces, so a place lost without
        // being counted would show.
        EXPECT_EQ(static_cast<int64_t>(6 - c.kept.size()), outside);
    }
}

TEST(WaypointCollection, DedupeLeavesOutARepeatOfPositionAndTextsAcrossWalks)
{
    OwnContext own({"<type>", "<name>", "", "", ""});
    // The repeats are tied to this table and live across both Collect calls, which is how a second
    // input is compared with records of the first.
    PointRepeats repeats(own.table, ProcessTagHashBase());
    own.context.repeats = &repeats;
    // The second waypoint counts as a repeat of the first: its latitude falls on the same map
    // unit, and its <desc> is used by no template, so the texts of the two records are equal. Five
    // waypoints thus give four records and one repeat.
    const char kFirst[] =
        "<gpx><wpt lat='46' lon='7'><name>A</name></wpt>"
        "<wpt lat='46.0000001' lon='7'><name>A</name><desc>the same map unit, other children</desc></wpt>"
        "<wpt lat='46' lon='7'><name>B</name></wpt>"                // another name
        "<wpt lat='46' lon='7'><name>A</name><type>x</type></wpt>"  // another category
        "<wpt lat='47' lon='7'><name>A</name></wpt></gpx>";         // another place
    EXPECT_EQ(1, own.Collect(kFirst));
    EXPECT_EQ(4, own.table.recordCount);
    EXPECT_EQ(1, own.context.repeated[0]);
    EXPECT_EQ(4, own.context.points[0]);
    // A second input repeats them all but one, whatever its order.
    own.context.repeated[0] = 0;
    // The table goes on from its four records. 47/A and 46/B are already in it, so two repeats are
    // counted and C becomes the fifth record, at index 4.
    EXPECT_EQ(1, own.Collect("<gpx><wpt lat='47' lon='7'><name>A</name></wpt><wpt lat='46' lon='7'><name>C</name></wpt>"
                             "<wpt lat='46' lon='7'><name>B</name></wpt></gpx>"));
    EXPECT_EQ(5, own.table.recordCount);
    EXPECT_EQ(2, own.context.repeated[0]);
    EXPECT_STREQ("C", UnpackRecord(*own.table.records[4]).pointName);
}

TEST(WaypointCollection, ASymbolIsComparedAsTheDeviceShowsIt)
{
    // Runs of blanks become one space and those at the ends go. Tags, comments and instructions
    // vanish, but text between tags stays. References are decoded, &#233; to the two UTF-8 bytes
    // C3 A9, except unknown ones and &#0;, which stay as written. An unclosed comment swallows the
    // rest, while an unclosed CDATA section keeps it.
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"  Flag,\n\t Blue ", "Flag, Blue"},
        {"Food &amp; Drink", "Food & Drink"},
        {"Caf&#233;&#x21;", "Caf\xc3\xa9!"},
        {"Hut<!-- x -->", "Hut"},
        {"<![CDATA[A &amp; <b>]]> B", "A &amp; <b> B"},  // CDATA's text as it stands
        {"<?pi x?>Lodging<b>!</b>", "Lodging!"},
        {"&unknown; &#0;", "&unknown; &#0;"},
        {"<!-- never ends", ""},
        {"<![CDATA[never ends", "never ends"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.shown, ShownSymbol(TextView{c.text, c.text + std::strlen(c.text)})) << c.text;
    }
}

TEST(EndOfFileText, OnThreadsFindsWhatOneThreadFinds)
{
    // Some 5 MB, searched in pieces on 7 threads: a NUL in any piece, at a piece's first byte, two
    // in different pieces, padding at the end only.
    const size_t size = (size_t(5) << 20) + 3;
    // The positions are spread so that different threads meet a NUL. In the case with two, the
    // later one is listed first, and the answer must still be the earlier, whichever thread
    // finishes first.
    const struct {
        std::vector<size_t> nuls;
        bool padding;  // NULs from the first one to the end
    } cases[] = {
        {{}, false},
        {{0}, false},
        {{size / 2}, false},
        {{size / 28 * 9}, false},
        {{size / 28 * 20, size / 28 * 3 + 1}, false},
        {{size - 1}, true},
        {{size - 1000}, true},
    };
    for (const auto& c : cases) {
        std::string text(size, 'a');
        for (size_t at : c.nuls) text[at] = '\0';
        // Overwrites from the first NUL to the end with as many NULs, so the size stays the same;
        // for size - 1000 these are the last 1000 bytes.
        if (c.padding) text.replace(c.nuls[0], std::string::npos, size - c.nuls[0], '\0');
        WalkFailure one, seven;
        WorkerPool threads(7);
        // Run without a pool, this gives the reference answer. Both calls search the same buffer,
        // so the returned ends and the failure places can be compared as pointers.
        const char* alone = EndOfFileText(text.data(), size, &one);
        EXPECT_EQ(alone, EndOfFileText(text.data(), size, &seven, &threads));
        EXPECT_EQ(one.at, seven.at);
        // NULs that run on to the end are padding and leave a valid end; a NUL with other text
        // behind it makes the result null.
        EXPECT_EQ(c.nuls.empty() || c.padding, alone != nullptr);
    }
}
