// The one-pass search for points: it answers for plain texts only, with the points the walk finds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpx/scanner/point_spans.h"

namespace {

const char kWpt[] = "wpt";
const TextView kWaypoints[] = {{kWpt, kWpt + 3}};

struct Found {
    bool plain;
    std::vector<std::string> points;  // each point's inner text
};

Found Find(const std::string& text, int depth = 200)
{
    TextIndexCache cache(text.data(), text.data() + text.size(), 1);
    std::vector<PointSpan> spans;
    Found found{FindPointSpans(text.data(), text.data() + text.size(), kWaypoints, 1, depth, cache, spans), {}};
    for (const PointSpan& span : spans) {
        const ElementView element = PointElement(text.data(), text.data() + text.size(), span);
        EXPECT_EQ("wpt", std::string(element.elementName.begin, element.elementName.end));
        found.points.emplace_back(element.innerText.begin, element.innerText.end);
    }
    return found;
}

}  // namespace

TEST(PointSpans, PlainTextsGiveTheirPointsInOrder)
{
    const struct {
        const char* text;
        std::vector<std::string> points;
    } cases[] = {
        {"<gpx><wpt lat='1' lon='2'><name>a</name></wpt><wpt/><wpt></wpt></gpx>", {"<name>a</name>", "", ""}},
        {"<?xml version='1.0'?><!-- <wpt> --><gpx>\n <metadata><name>m</name></metadata>\n"
         " <x><wpt><![CDATA[</gpx>]]></wpt></x><trk><trkpt/></trk></gpx>",
         {"<![CDATA[</gpx>]]>"}},
        // Children of a point are its own: a point inside one is not a point, and anything goes there.
        {"<gpx><wpt><wpt><a b='<'/><gpx/></wpt></gpx>", {"<wpt><a b='<'/><gpx/>"}},
        {"< gpx ><wpt ></wpt ></ gpx >", {""}},
        // A '<' in a tag that no search around it stops at: alone, an end tag of nothing open, a
        // section that ends inside the tag.
        {"<gpx><a b='<' c='</x>' d='<!-- -->'><wpt c='< </y>'/></a></gpx>", {""}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const Found found = Find(c.text);
        EXPECT_TRUE(found.plain) << c.text;
        EXPECT_EQ(c.points, found.points) << c.text;
    }
}

// Each of these the walk may read otherwise than a stack of open elements would: the pass leaves
// them to the walk.
TEST(PointSpans, WhatIsNotPlainIsLeftToTheWalk)
{
    for (const char* text : {
             "<gpx><a><a></a></a></gpx>",            // an element inside one of its name
             "<gpx><a></b></a></gpx>",               // an end tag that closes no open element
             "<gpx></gpx></x>",                      // ... nor any at all
             "<gpx><a>",                             // left open
             "<gpx><a b='</gpx>'></a></gpx>",        // a '<' inside a tag
             "<gpx></gpx <x>",                       // ... an end tag
             "<gpx><wpt c='</gpx>'></wpt></gpx>",    // ... a point's start tag
             "<gpx><a b='<!--'></a><!-- --></gpx>",  // a section that runs past the tag
             "<gpx><wpt></wpt <x></gpx>",            // ... a point's end tag
             "<gpx><wpt></gpx></wpt></gpx>",         // a point that an open element's search ends in
             "<!DOCTYPE gpx><gpx></gpx>",            // a declaration
             "<gpx><!-- never ends</gpx>",           // a section that never ends
             "<gpx><wpt>",                           // a point without its end tag
             "<gpx><a b=1></a></gpx>",               // what the scan refuses
             "<>",                                   // no name
             "<a><b><c><d></d></c></b></a>",         // deeper than allowed below
         }) {
        const bool deep = std::string(text).rfind("<a><b>", 0) == 0;
        EXPECT_FALSE(Find(text, deep ? 4 : 200).plain) << text;
    }
    EXPECT_TRUE(Find("<a><b><c><d></d></c></b></a>", 5).plain);
}
