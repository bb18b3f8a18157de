#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "gpx/templates/field_templates.h"
#include "gpx/scanner/tag_hash.h"
#include "gpx/templates/template_pieces.h"
#include "literal_gpx.h"
#include "own_context.h"
#include "test_support.h"

namespace {

const char kTower[] =
    "\n  <ele>35</ele>\n  <name>Tower</name>\n  <desc><![CDATA[Big | tall]]></desc>\n  <type>Landmark</type>\n";

struct Filled {
    std::vector<std::string> fields;
    std::vector<std::string> missing;
    int result;
};

// Fills one record with the fast and the literal implementation; both must agree. The fast one
// hashes tags under tagHashBase.
Filled Fill(const std::vector<std::string>& templates, const char* inner, uint64_t tagHashBase = ProcessTagHashBase())
{
    Filled fast, slow;
    for (int pass = 0; pass < 2; ++pass) {
        OwnContext own(templates, 9, tagHashBase);
        WaypointRecord record = {};
        int result = pass == 0 ? own.Fill(record, inner)
                               : literal::ApplyFieldTemplates(record, inner, own.templates, own.missing);
        Filled& out = pass == 0 ? fast : slow;
        out.fields = {record.category, record.pointName, record.info1, record.info2, record.info3};
        out.missing = own.MissingTagNames();
        out.result = result;
    }
    EXPECT_EQ(slow.fields, fast.fields) << "fast and literal differ on: " << inner;
    EXPECT_EQ(slow.missing, fast.missing) << inner;
    EXPECT_EQ(slow.result, fast.result) << inner;
    return fast;
}

// One template in the Name slot, the others empty.
std::string NameFrom(const std::string& nameTemplate, const char* inner, std::vector<std::string>* missing = nullptr)
{
    Filled filled = Fill({"", nameTemplate, "", "", ""}, inner);
    if (missing != nullptr) *missing = filled.missing;
    return filled.fields[1];
}

}  // namespace

TEST(FieldTemplates, DefaultTemplatesOnTheTower)
{
    Filled filled = Fill({}, kTower);
    EXPECT_EQ((std::vector<std::string>{"Landmark", "Tower", "Big   tall", "", ""}), filled.fields);
    EXPECT_TRUE(filled.missing.empty());
    EXPECT_EQ(1, filled.result);
}

TEST(FieldTemplates, TemplatesOnTheTower)
{
    const struct {
        const char* nameTemplate;
        const char* text;
        std::vector<std::string> missing;
    } cases[] = {
        {"Name: <name> (<ele> m)", "Name: Tower (35 m)", {}},
        {"<name> <name>", "Tower ", {"name"}},
        {"<cmt>", "", {"cmt"}},
        {"<Name>", "", {"Name"}},
        {"< name>", "", {" name"}},
        {"a < b", "a < b", {}},
        {"x > y", "x > y", {}},
        {"<>", "", {""}},
        {"<name", "<name", {}},
        {"<<name>", "", {"<name"}},
        {"<lat>", "", {"lat"}},
        {"<name>/<desc>", "Tower/Big   tall", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> missing;
        EXPECT_EQ(c.text, NameFrom(c.nameTemplate, kTower, &missing)) << c.nameTemplate;
        EXPECT_EQ(c.missing, missing) << c.nameTemplate;
    }
}

TEST(FieldTemplates, OtherChildren)
{
    const struct {
        const char* nameTemplate;
        const char* inner;
        const char* text;
        std::vector<std::string> missing;
    } cases[] = {
        {"<link>", "<link href=\"x\"><text>Site</text></link>", "Site", {}},  // markup that came in goes silently
        {"<desc>", "<desc><![CDATA[<a href=\"u\">Map</a> <img src=\"i\">]]></desc>", "Map ", {}},
        {"<desc> <cmt>", "<desc><![CDATA[<cmt> and <b>x</b>]]></desc>", " and x ", {"cmt"}},  // cmt is the user's
        {"<name>/<name>", "<name>A</name><name>B</name>", "A/B", {}},
        {"<name>", "<name>\nA &amp; B\n</name>", "\nA &amp; B\n", {}},
        {"<name>", "<name>x<![CDATA[<![CDATA[y]]>z]]></name>", "xyz", {}},
        {"<name>", "<name>a<![CDATA[b</name>", "a<![CDATA[b", {}},
        {"[<name>]", "<name />", "[]", {}},
        {"[<name>]", "<name></name>", "[]", {}},
        {"<name>", "<name>A|B</name>", "A B", {}},
        {"<name><type>", "<name>A</name><!-- c --><type>T</type>", "AT", {}},
        {"<name><type>", "<name>A</name><!-- <type>x</type> --><type>T</type>", "AT", {}},
        {"<name><type>", "<name>A</name><type/><type>T</type>", "A", {}},
        {"<name><type>", "<name>A</name><!-- never <type>T</type>", "A", {"type"}},
        {"<a><b>", "<a>&lt;</a><b>1</b>", "&lt;1", {}},
        {"<a>", "<a><b></a><b>x</b>", "x", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> missing;
        EXPECT_EQ(c.text, NameFrom(c.nameTemplate, c.inner, &missing)) << c.inner;
        EXPECT_EQ(c.missing, missing) << c.inner;
    }
}

TEST(FieldTemplates, LongTextsAreCutToTheirFields)
{
    std::string longName(100, 'n');
    std::string inner = "<name>" + longName + "</name><type>" + longName + "</type>";
    Filled filled = Fill({}, inner.c_str());
    EXPECT_EQ(std::string(63, 'n'), filled.fields[0]);
    EXPECT_EQ(std::string(79, 'n'), filled.fields[1]);
}

TEST(FieldTemplates, ACutFieldEndsWhereAUtf8CharacterEnds)
{
    // Fast, long and pieces ways: the cut moves before the character it would split, whether its
    // bytes come from one child, a template's text and a child, or a text grown to pieces.
    const std::string a77(77, 'a'), euro = "\xe2\x82\xac", e = "\xc3\xa9";
    std::string many, e39;
    for (int k = 0; k < 300; ++k) many += "<t>" + e;
    for (int k = 0; k < 39; ++k) e39 += e;
    const struct {
        std::string nameTemplate, inner, name;
    } cases[] = {
        {"<name>", "<name>" + a77 + euro + "</name>", a77},
        {"<name>", "<name>" + a77 + "b" + e + "</name>", a77 + "b"},
        {"<name>", "<name>" + a77 + "bb" + e + "</name>", a77 + "bb"},         // fits
        {a77 + "\xe2<name>", "<name>\x82\xac</name>", a77},                    // split between template and child
        {"<name>", "<name>" + a77 + "<b>" + euro + "</b></name>", a77},        // markup inside: the long way
        {"<name>", "<name>" + many + "</name>", e39},                          // grown past 512 bytes: as pieces
        {"<name>", "<name>" + a77 + "\xf6\xf6\xf6</name>", a77 + "\xf6\xf6"},  // Windows-1252: by byte
    };
    for (const auto& c : cases) EXPECT_EQ(c.name, NameFrom(c.nameTemplate, c.inner.c_str())) << c.inner.substr(77);
}

// Templates are taken apart once and kept; every kind of change to them must be seen by the
// next waypoint, even one that leaves the count and the lengths as they were.
TEST(FieldTemplates, ChangedTemplatesAreUsedByTheNextWaypoint)
{
    OwnContext own({"", "<name>", "", "", ""});
    auto nameOfTower = [&] {
        WaypointRecord record = {};
        own.Fill(record, kTower);
        return std::string(record.pointName);
    };
    EXPECT_EQ("Tower", nameOfTower());
    own.templates.ReplaceAt(1, "<ele>!");
    EXPECT_EQ("35!", nameOfTower());
    own.templates.Clear();
    for (const char* text : {"", "<type>", "", "", ""}) own.templates.Add(text);
    EXPECT_EQ("Landmark", nameOfTower());
}

TEST(FieldTemplates, MissingTagsAreListedOnceInFirstRemovalOrder)
{
    OwnContext own({"<cmt><sym>", "<sym>", "<x><cmt>", "", ""});
    for (int waypoint = 0; waypoint < 3; ++waypoint) {
        WaypointRecord record = {};
        own.Fill(record, "<name>n</name>");
    }
    EXPECT_EQ((std::vector<std::string>{"cmt", "sym", "x"}), own.MissingTagNames());
    own.missing.Clear();
    WaypointRecord record = {};
    own.Fill(record, "");
    EXPECT_EQ((std::vector<std::string>{"cmt", "sym", "x"}), own.MissingTagNames()) << "a cleared list starts afresh";
}

TEST(FieldTemplates, MissingTagsThatShareAHashAreKeptApart)
{
    // Under base 1 a tag's hash is the sum of its seven-byte digits: pairs of blocks in either
    // order, and blocks one letter apart, give thousands of tags on a few hashes. Each must
    // still be listed exactly once, the repeats found again.
    std::string tags;
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 40; ++j) {
            std::string tag = std::string("blockA") + char('A' + i) + "blockB" + char('A' + j);
            tags += "<" + tag + ">";
            expected.push_back(tag);
        }
    }
    tags += tags;
    EXPECT_EQ(expected, Fill({"", tags, "", "", ""}, "", 1).missing);
}

TEST(FieldTemplates, SelfClosingWaypointKeepsOnlyTheLiterals)
{
    Filled filled = Fill({"Cat <type>", "<name>!", "<desc>", "", "x"}, "");
    EXPECT_EQ((std::vector<std::string>{"Cat ", "!", "", "", "x"}), filled.fields);
    EXPECT_EQ((std::vector<std::string>{"type", "name", "desc"}), filled.missing);
}

TEST(FieldTemplates, CommentsInstructionsAndEmptyChildrenAmongTheChildren)
{
    Filled filled = Fill({"<type>", "<name>", "<desc>", "[<ele>]", "<sym>"},
                         "<name>N</name><!-- c --><ele/><type>T</type><?app x?><desc>D</desc><sym>S</sym>");
    EXPECT_EQ((std::vector<std::string>{"T", "N", "D", "[]", "S"}), filled.fields);
    EXPECT_EQ((std::vector<std::string>{}), filled.missing);
    EXPECT_EQ(1, filled.result);
    // A comment that never ends still stops the walk there.
    filled = Fill({}, "<name>N</name><!-- c <type>T</type><desc>D</desc>");
    EXPECT_EQ((std::vector<std::string>{"", "N", "", "", ""}), filled.fields);
    EXPECT_EQ((std::vector<std::string>{"type", "desc"}), filled.missing);
    EXPECT_EQ(0, filled.result);
}

TEST(FieldTemplates, HelpersOnOwnedTexts)
{
    int32_t position = 0, length = 0;
    TextString tag;
    EXPECT_TRUE(FindPlaceholder("ab<cd>ef", &position, &length, &tag));
    EXPECT_EQ(2, position);
    EXPECT_EQ(4, length);
    EXPECT_STREQ("cd", tag.Text());
    EXPECT_FALSE(FindPlaceholder("ab<cd", &position, &length, &tag));
    EXPECT_FALSE(FindPlaceholder("ab>cd", &position, &length, &tag));

    const struct {
        const char* text;
        const char* stripped;
    } cases[] = {{"x<![CDATA[<![CDATA[y]]>z]]>", "xyz"},
                 {"<![CDATA[a]]><![CDATA[b]]>", "ab"},
                 {"<![CDATA[ A <![CDATA[ B ]]> C", " A <![CDATA[ B  C"},
                 {"<![CDA<![CDATA[]]>TA[x]]>", "x"},
                 {"<![CDATA[", "<![CDATA["},
                 {"]]><![CDATA[x", "]]><![CDATA[x"}};
    for (const auto& c : cases) {
        TextString fast(c.text), slow(c.text);
        StripCdataMarkers(fast);
        literal::StripCdataMarkers(slow);
        EXPECT_STREQ(c.stripped, fast.Text()) << c.text;
        EXPECT_STREQ(c.stripped, slow.Text()) << c.text;
    }
    TextString pipes("a|b||");
    ReplacePipes(pipes);
    EXPECT_STREQ("a b  ", pipes.Text());
}

// Texts made of marker pieces, where removing markers joins the bytes around them into new ones.
TEST(FieldTemplates, CdataMarkersGoAsTheLiteralRuleRemovesThem)
{
    const char* pieces[] = {"<![CDATA[", "]]>",      "]", "]]", ">",   "<![CDA", "TA[", "<", "<!",
                            "[CDATA[",   "![CDATA[", "x", "]>", "<![", "CDATA[", "A[",  "|", "<b>"};
    std::mt19937 random(4242);
    std::uniform_int_distribution<size_t> pick(0, sizeof pieces / sizeof pieces[0] - 1);
    std::uniform_int_distribution<int> length(1, 30);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int i = length(random); i > 0; --i) text += pieces[pick(random)];
        TextString fast(text.c_str()), slow(text.c_str());
        StripCdataMarkers(fast);
        literal::StripCdataMarkers(slow);
        ASSERT_STREQ(slow.Text(), fast.Text()) << text;
    }
}

// Many sections in one text, nested and in a row: one pass, whatever their number.
TEST(FieldTemplates, ManyCdataSectionsInOneText)
{
    std::string nested, row, expectedRow;
    for (int i = 0; i < 100000; ++i) nested += "<![CDATA[";
    nested += "core";
    for (int i = 0; i < 100000; ++i) nested += "]]>";
    for (int i = 0; i < 100000; ++i) {
        row += "<![CDATA[" + std::to_string(i % 10) + "]]>";
        expectedRow += std::to_string(i % 10);
    }
    TextString nestedText(nested.c_str()), rowText(row.c_str());
    StripCdataMarkers(nestedText);
    StripCdataMarkers(rowText);
    EXPECT_STREQ("core", nestedText.Text());
    EXPECT_EQ(expectedRow, rowText.Text());
}

TEST(FieldTemplates, OnlyTheTemplatesOwnPlaceholdersAreReported)
{
    // A child's text that brings a placeholder of a template's name (<desc>) into another template:
    // left unfilled, it goes without a word; the template's own <desc> is reported when nothing
    // fills it. The same where the text is long enough to be filled as pieces.
    const std::string longText(600, 'x');
    const struct {
        std::string inner;
        std::vector<std::string> missing;
        std::string name;
    } cases[] = {
        {"<desc>real</desc><name><![CDATA[<desc> <b>]]></name><type>t</type>", {}, " "},
        {"<name><![CDATA[<desc> <b>]]></name><type>t</type>", {"desc"}, " "},
        {"<name><![CDATA[<desc> <b>]]></name><desc>real</desc><type>t</type>", {}, "real "},
        {"<desc>real</desc><name><![CDATA[" + longText + "<desc><b>]]></name><type>t</type>",
         {},
         longText.substr(0, 79)},
        {"<name><![CDATA[" + longText + "<desc><b>]]></name><type>t</type>", {"desc"}, longText.substr(0, 79)},
        {"<name><![CDATA[<type>]]></name>", {"type", "desc"}, ""},
    };
    for (const auto& c : cases) {
        Filled filled = Fill({}, c.inner.c_str());
        EXPECT_EQ(c.missing, filled.missing) << c.inner;
        EXPECT_EQ(c.name, filled.fields[1]) << c.inner;
    }
}

TEST(FieldTemplates, LargeTemplatesFillAsSmallOnesDo)
{
    // A child holding thousands of tags makes the template large enough to be indexed;
    // later children fill its placeholders exactly as the step-by-step rules do.
    std::string pieces;
    for (int i = 0; i < 3000; ++i) pieces += "<p" + std::to_string(i % 1500) + ">";
    std::string inner = "<name>" + pieces +
                        "x<y</name><p7>A</p7><p1499>B</p1499><p7>C</p7><q>D</q>"
                        "<p3>&lt;<![CDATA[<p4>]]></p3><p4>E|F</p4><nothing/><p9>G</p9>";
    Filled filled = Fill({"<p7>", "<name><q>", "<desc><p7><p7>", "", "<p4>"}, inner.c_str());
    EXPECT_EQ("A", filled.fields[0]);
    // The stray '<y' in the inserted text runs to the next '>': "<q>" becomes part of the tag "y<q",
    // which no template holds, so it goes without a word.
    EXPECT_EQ(filled.missing.end(), std::find(filled.missing.begin(), filled.missing.end(), "y<q"));
    EXPECT_EQ(filled.missing.end(), std::find(filled.missing.begin(), filled.missing.end(), "p0"));
}

TEST(FieldTemplates, GrownTemplatesFillAsTheLiteralRulesDo)
{
    // Children whose texts bring hundreds of tag-like pieces into the templates, then children
    // that fill them: unclosed '<' that run into the text behind, stray '>', tags split across
    // pieces, and many insertions at one spot of the text. The second pass makes tags of the
    // same bytes collide in the grown templates' tag table.
    const char* fragments[] = {"<p1>", "<p2>", "<p", ">", "<", "x", "<p1", "1>", "p2>", "|", "<q>", "2"};
    const char* names[] = {"p1", "p2", "p12", "q", "p", "name", "p21"};
    for (uint64_t base : {ProcessTagHashBase(), uint64_t(1)}) {
        std::mt19937 random(20261222);
        for (int round = 0; round < 200 && !HasFailure(); ++round) {
            std::string inner;
            int children = 20 + static_cast<int>(random() % 60);
            for (int c = 0; c < children; ++c) {
                const char* name = names[random() % 7];
                std::string text;
                int count = c == 0 || random() % 8 == 0 ? 150 + static_cast<int>(random() % 150)
                                                        : static_cast<int>(random() % 4);
                for (int f = 0; f < count; ++f) text += fragments[random() % 12];
                inner += std::string("<") + name + "><![CDATA[" + text + "]]></" + name + ">";
            }
            std::vector<std::string> templates;
            for (int k = 0; k < 5; ++k) {
                std::string t;
                int count = static_cast<int>(random() % 6);
                for (int f = 0; f < count; ++f) t += random() % 2 ? "<name>" : fragments[random() % 12];
                templates.push_back(t);
            }
            Fill(templates, inner.c_str(), base);
        }
    }
}
