#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpx/templates/device_line.h"
#include "gpx/templates/field_templates.h"
#include "support/string_list.h"

namespace {

// A code page of our own: ASCII as it is, U+00E9 as 0xE9, everything else '?'; '|' a blank, as
// the system's converter makes it.
void Encode(char32_t c, std::string& out, void*)
{
    out += c == U'|' ? ' ' : c < 0x80 ? static_cast<char>(c) : c == 0xE9 ? '\xE9' : '?';
}
void Convert(const char* begin, const char* end, std::string& out, void* context)
{
    for (const char* p = begin; p < end; ++p) Encode(static_cast<unsigned char>(*p), out, context);
}
const TextConversion kConversion{Convert, Encode, nullptr};

std::string Line(const std::vector<std::string>& pieces, size_t width = 80)
{
    std::vector<TextView> views;
    for (const std::string& piece : pieces) views.push_back({piece.data(), piece.data() + piece.size()});
    std::vector<char> field(width, 'z');
    WriteDeviceLine(views.data(), views.size(), field.data(), width, kConversion);
    return field.data();
}

}  // namespace

TEST(DeviceLine, ReferencesBlanksAndTheCut)
{
    const struct {
        std::vector<std::string> pieces;
        std::string line;
    } cases[] = {
        {{"3 &lt; 5 and x&lt;y&gt;z"}, "3 < 5 and x<y>z"},
        {{"Caf&#2", "33; &amp; Bar"}, "Caf\xE9 & Bar"},  // a reference across two pieces
        {{"&#xE9;&#xe9;&quot;&apos;"}, "\xE9\xE9\"'"},
        {{"a&#124;b"}, "a b"},  // a decoded '|' is no line separator
        {{"\n    Line one\n\t  two  \r\n"}, "Line one two"},
        {{"a&#10;&#10;", "  b"}, "a b"},  // decoded line breaks are blanks too
        {{"&nbsp;&#0;&#xD800;&#x110000;&unknown;"}, "&nbsp;&#0;&#xD800;&#x110000;&unknown;"},
        {{"&&&&&amp;"}, "&&&&&"},
        {{"&amp" + std::string(20, 'x') + ";"}, "&amp" + std::string(20, 'x') + ";"},
        {{"&#000000000233;"}, "&#000000000233;"},  // longer than any reference: as written
        {{std::string(100, 'x')}, std::string(79, 'x')},
        {{std::string(78, 'a') + " b"}, std::string(78, 'a')},  // no line ends in a blank where it is cut
        {{"   "}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& piece : c.pieces) shown += "[" + piece + "]";
        EXPECT_EQ(c.line, Line(c.pieces)) << shown;
    }
    EXPECT_EQ("\xE9\xE9", Line({"&#233;&#233;&#233;"}, 3)) << "cut to width - 1 bytes";
}

TEST(DeviceLine, TemplatesFilledFirstThenDecoded)
{
    // A decoded '<' can no longer form a placeholder, and markup that arrived as text in a CDATA
    // section goes as it always did.
    StringList templates, missingList;
    for (const char* t : {"<type>", "Name: <name>", "<desc>", "", "AT&amp;T"}) templates.Add(t);
    TemplateFiller filler(templates, missingList, ProcessTagHashBase());
    const std::string inner =
        "<name>3 &lt; 5 and x&lt;y&gt;z</name><type>\n  Hut \n</type>"
        "<desc><![CDATA[<b>big</b> &amp; <i>old</i>]]></desc>";
    TextIndexCache cache(inner.data(), inner.data() + inner.size(), ProcessTagHashBase());
    WaypointRecord record{};
    ApplyFieldTemplates(filler, record, 0, TextView{inner.data(), inner.data() + inner.size()}, cache, &kConversion);
    EXPECT_STREQ("Hut", record.category);
    EXPECT_STREQ("Name: 3 < 5 and x<y>z", record.pointName);
    EXPECT_STREQ("big & old", record.info1);
    EXPECT_STREQ("AT&T", record.info3);
    EXPECT_EQ(0, missingList.Count());
}

TEST(DeviceLine, ADoubleByteCharacterIsNeverCut)
{
    // Shift JIS: 83 41 is one character, and 83 7C too, whose second byte would end the line.
    TextConversion shiftJis = kConversion;
    shiftJis.leadBytes = DoubleByteLeadBytes(932);
    ASSERT_NE(nullptr, shiftJis.leadBytes);
    EXPECT_EQ(nullptr, DoubleByteLeadBytes(1252));
    auto line = [&](const std::string& text) {
        const TextView view{text.data(), text.data() + text.size()};
        char field[80];
        WriteDeviceLine(&view, 1, field, sizeof field, shiftJis);
        return std::string(field);
    };
    std::string pairs;
    for (int k = 0; k < 50; ++k) pairs += "\x83\x41";
    EXPECT_EQ(pairs.substr(0, 78), line(pairs));
    EXPECT_EQ("a" + pairs.substr(0, 78), line("a" + pairs));
    EXPECT_EQ("ab" + pairs.substr(0, 76), line("ab" + pairs));
    EXPECT_EQ(std::string(77, 'x'), line(std::string(77, 'x') + " \x83\x41"));  // nor a blank left before it
    EXPECT_EQ("x", line("x\x83"));  // a lead byte at the end is no character
}
