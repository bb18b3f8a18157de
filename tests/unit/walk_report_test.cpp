// What the user is told about a file that cannot be converted: where and why, as the command
// line's PATH:LINE:COLUMN lines and the Windows box's second paragraph show it.
#include <gtest/gtest.h>

#include <string>

#include "gpx/collection/walk_report.h"
#include "gpx/collection/waypoint_collection.h"
#include "support/string_list.h"

namespace {

// Line and column count from 1; both stay 0 when the text was converted.
struct Diagnosis {
    int64_t line, column;
    std::string reason;
};

// The reason as the run finds it, or "converted" with the number of waypoints.
Diagnosis Diagnose(const std::string& text)
{
    StringList templates, missing;
    for (int k = 0; k < kTemplateCount; ++k) templates.Add("");
    WaypointTableData table;
    ConversionContext context(templates, 9, table, missing, ProcessTagHashBase());
    WalkFailure failure;
    const char* end = EndOfFileText(text.data(), text.size(), &failure);
    Diagnosis diagnosis{0, 0, ""};
    // The order matters: EndOfFileText returns null for a text it refuses and has then filled in
    // failure, so the walk must not start without an end. Otherwise CollectWaypoints fills in the
    // same failure, and the branch below serves both cases.
    if (end != nullptr && CollectWaypoints(text.data(), end, context, &failure) != 0) {
        diagnosis.reason = "converted " + std::to_string(table.recordCount);
    } else {
        const char* at = failure.at;
        // The explanation needs the end of the text, so it is used just when there is one. It gets
        // the address of at, which starts at the point of failure, so that it can move the
        // reported place to where the cause begins.
        diagnosis.reason = end != nullptr ? ExplainWalkFailure(text.data(), end, failure, &at)
                                          : DescribeWalkFailure(failure);
        const TextPosition position = PositionIn(text.data(), at);
        diagnosis.line = position.line;
        diagnosis.column = position.column;
    }
    // Both branches come through here, as a failed walk can leave records in the table too.
    ReleaseRecords(table);
    return diagnosis;
}

// depth elements in one another inside <gpx>, all of one name or each of its own.
std::string Nested(int depth, bool oneName)
{
    // With one name an end tag fits any open level; with numbered names each fits exactly one.
    auto name = [&](int i) { return oneName ? std::string("a") : "e" + std::to_string(i); };
    std::string text = "<gpx>";
    for (int i = 0; i < depth; ++i) text += "<" + name(i) + ">";
    for (int i = depth - 1; i >= 0; --i) text += "</" + name(i) + ">";
    return text + "</gpx>";
}

}  // namespace

TEST(WalkReport, EachCauseWhereItBegins)
{
    // The lengths are given because the texts contain NULs, at which a std::string made from the
    // literal alone would end.
    const std::string u16le("<\0g\0p\0x\0>\0", 10), u32be("\0\0\0<\0\0\0g", 8);
    // Columns are counted in the text as written. For the 300 levels, <gpx> fills columns 1 to 5
    // and is the first element, so the 256th is the 255th <a>; each <a> is three wide, which gives
    // 6 + 254 * 3 = 768. In the case with "</ metadata>", <wpt> opens at 33 and is 21 long, so the
    // file ends at 54.
    const struct {
        const char* what;
        std::string text;
        int64_t line, column;
        std::string reason;
    } cases[] = {
        {"lines end at LF", "<gpx>\n<wpt lat='1' lon='1'/>\n<metadata>\n</gpx>", 3, 1,
         "<metadata> has no end tag </metadata>"},
        {"lines end at CR", "<gpx>\r<wpt lat='1' lon='1'/>\r<metadata>\r</gpx>", 3, 1,
         "<metadata> has no end tag </metadata>"},
        {"lines end at CRLF", "<gpx>\r\n<wpt lat='1' lon='1'/>\r\n  <metadata>\r\n</gpx>", 3, 3,
         "<metadata> has no end tag </metadata>"},
        {"a file cut short", "<gpx>\n<wpt lat='1' lon='1'>\n  <name>x</name>\n  <desc>cut", 4, 12,
         "the file ends at line 4 inside <desc> opened at 4:3"},
        // Names read as the scanner reads them: an end tag may have blanks after its "</", and a
        // '/' before the '>' makes the element self-closing.
        {"names by the scanner's rule", "<gpx><metadata></ metadata><br/><wpt lat='1' lon='1'>", 1, 54,
         "the file ends at line 1 inside <wpt> opened at 1:33"},
        {"an end tag that closes nothing open keeps the rules' word", "<gpx><metadata></gpx>", 1, 6,
         "<metadata> has no end tag </metadata>"},
        // 300 levels of one name, each closed: the rules read the first <a> as ending at the first
        // </a>, but the cause is the depth, at the 256th element of the text.
        {"deep nesting of one name", Nested(300, true), 1, 6 + 254 * 3, "nesting deeper than 256 levels"},
        {"255 levels inside the root are walked", Nested(254, false), 0, 0, "converted 0"},
        {"UTF-32 by its byte-order mark", std::string("\xFF\xFE\0\0<\0\0\0", 8), 1, 1,
         "the file is UTF-32LE; save it as UTF-8"},
        {"UTF-16 by its byte-order mark", std::string("\xFE\xFF\0<\0g", 6), 1, 1,
         "the file is UTF-16BE; save it as UTF-8"},
        {"UTF-16 without one", u16le, 1, 1, "the file is UTF-16LE; save it as UTF-8"},
        {"UTF-32 without one", u32be, 1, 1, "the file is UTF-32BE; save it as UTF-8"},
        {"an instruction with an apostrophe in the internal subset",
         "<!DOCTYPE gpx [ <?app it's ?> <!ENTITY e 'x'> ]><gpx><wpt lat='1' lon='1'/></gpx>", 0, 0, "converted 1"},
        {"an apostrophe outside any instruction still opens a string", "<!DOCTYPE gpx [ it's ]><gpx/>", 1, 1,
         "the document type declaration never ends"},
    };
    for (const auto& c : cases) {
        const Diagnosis d = Diagnose(c.text);
        EXPECT_EQ(c.reason, d.reason) << c.what;
        EXPECT_EQ(c.line, d.line) << c.what;
        EXPECT_EQ(c.column, d.column) << c.what;
    }
}

TEST(WalkReport, WhatAFileHoldsInsteadOfThePointsAskedFor)
{
    const std::string mixed =
        "<gpx><wpt lat='1' lon='1'/><wpt lat='1' lon='1'/><rte><rtept lat='1' lon='1'/></rte></gpx>";
    // The kinds are bits that can be combined. The first half of the sentence names the kinds
    // asked for, the second counts what is there. When none is there, a kind already named is not
    // repeated: asking for wpt and rtept leaves "no rte or trk".
    const struct {
        std::string text;
        uint8_t kinds;
        const char* description;
    } cases[] = {
        {mixed, kTrackPointElements, "no trkpt elements; it holds 2 wpt and 1 rte with 1 rtept"},
        {"<gpx><trk/></gpx>", kRoutePointElements | kTrackPointElements,
         "no rtept or trkpt elements; it holds 1 trk with 0 trkpt"},
        {"<gpx><metadata/></gpx>", kRoutePointElements,
         "no rtept elements; it holds no wpt, rte or trk elements either"},
        {"<gpx><metadata/></gpx>", kWaypointElements | kRoutePointElements,
         "no wpt or rtept elements; it holds no rte or trk elements either"},
        {"text", kWaypointElements | kRoutePointElements | kTrackPointElements,
         "no wpt, rtept or trkpt elements; it holds no elements at all"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.description, DescribeTextWithoutWaypoints(c.text.data(), c.text.data() + c.text.size(), c.kinds));
    }
}

TEST(PointKinds, ReadFromACommaSeparatedList)
{
    // Order and repeats do not matter, but names must match exactly in lower case, and an empty
    // entry, as in "wpt,", refuses the whole list.
    const struct {
        const char* list;
        bool valid;
        uint8_t kinds;
    } cases[] = {
        {"wpt", true, kWaypointElements},
        {"trkpt,rtept", true, kTrackPointElements | kRoutePointElements},
        {"rtept,rtept", true, kRoutePointElements},
        {"wpt,rtept,trkpt", true, kWaypointElements | kRoutePointElements | kTrackPointElements},
        {"", false, 0},
        {"wpt,", false, 0},
        {",wpt", false, 0},
        {"WPT", false, 0},
        {"wpt rtept", false, 0},
        {"trk", false, 0},
    };
    for (const auto& c : cases) {
        uint8_t kinds = 0;
        EXPECT_EQ(c.valid, ReadPointKinds(c.list, &kinds)) << c.list;
        // The bits are compared for a valid list alone; what a refused list leaves in kinds is not
        // laid down here.
        EXPECT_EQ(c.kinds, c.valid ? kinds : 0) << c.list;
    }
}
