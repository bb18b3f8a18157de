/*
 * Feeds short markup texts to the scanner and compares the result code, the element and the
 * remaining text with fixed answers. Each fragment goes through ScanNextElement and through the
 * one in literal, and both must give the same expected string. The walk tests call the scanner
 * again on the same cursor and element, since a caller reads element after element that way. The
 * section tests check the four length functions, first on whole texts against literal, then on
 * partial views with and without a TextIndexCache.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpx/scanner/markup_scanner.h"
#include "literal_gpx.h"

namespace {

// What one call gives, written compactly: "name[a=1,b=2]{inner}rest" or "0" / "-1".
std::string Describe(int result, const ScannedElement& element, const char* cursor)
{
    // Only a result of 1 makes the element and cursor part of the answer; 0 and -1 are described
    // by the number alone.
    if (result != 1) return std::to_string(result);
    std::string text = element.elementName.Text();
    text += "[";
    // Names and values are read in step by the same index, so an attribute without a value still
    // needs an empty entry in attributeValues: "<a b>" gives "b=".
    for (int32_t i = 0; i < element.attributeNames.Count(); ++i) {
        if (i > 0) text += ",";
        text += std::string(element.attributeNames.ItemAt(i)) + "=" + element.attributeValues.ItemAt(i);
    }
    text += "]{" + std::string(element.innerText.Text()) + "}" + cursor;
    return text;
}

// The element is new for each call, so nothing from an earlier fragment can show up in the answer.
std::string ScanOnce(const char* text)
{
    ScannedElement element;
    const char* cursor = text;
    int result = ScanNextElement(cursor, element);
    if (result != 1) {
        // Both sides are const char*, so this compares addresses: the cursor must be the very
        // pointer passed in, not just point at equal text.
        EXPECT_EQ(text, cursor) << "the cursor stays on 0 and -1";
    }
    return Describe(result, element, cursor);
}

// Checks no cursor on 0 or -1, unlike ScanOnce; after a 1 the cursor still counts, because
// Describe appends the text behind it.
std::string ScanOnceLiterally(const char* text)
{
    ScannedElement element;
    const char* cursor = text;
    int result = literal::ScanNextElement(cursor, element);
    return Describe(result, element, cursor);
}

// The first matching end tag closes an element, whatever is nested: "<a><a>x</a>y</a>" has the
// inner text "<a>x" and leaves "y</a>". Names match by case, so "<a>x</A>" gives -1. The escape in
// "<?\?>" keeps the characters from forming a trigraph; the scanner sees two plain question marks.
const struct {
    const char* text;
    const char* expected;
} kFragments[] = {
    {"", "0"},
    {"plain text", "0"},
    {"text <![CDATA[<b>]]> <?xml version=\"1.0\"?> <root k=\"v\">x</root>tail", "root[k=v]{x}tail"},
    {"< a >t</ a >", "a[]{t}"},
    {"<a b='x\"y'>t</ a junk>rest", "a[b=x\"y]{t}rest"},
    {"<a b=\"x>y\">t</a>", "a[b=x>y]{t}"},
    {"<a =\"v\">t</a>", "a[=v]{t}"},
    {"<a x=\"1\" / y=\"2\">after", "a[x=1,=,y=2]{}after"},
    {"<a b\t=\"1\">t</a>", "a[b\t=1]{t}"},
    {"<na\xC3\xAFve>t</na\xC3\xAFve>", "na[ve=]{t}"},
    {"<a><![CDATA[</a>]]></a>", "a[]{<![CDATA[</a>]]>}"},
    {"<a>x</A>", "-1"},
    {"<a>", "-1"},
    {"<a", "-1"},
    {"<a b=c>", "-1"},
    {"<a b=\"c>", "-1"},
    {"<a>t</a", "-1"},
    {"<a>t</a >x", "a[]{t}x"},
    {"<a><a>x</a>y</a>", "a[]{<a>x}y</a>"},
    {"</a>", "-1"},
    {"<wpt/>", "wpt[]{}"},
    {"<wpt />", "wpt[]{}"},
    {"<wpt lat=\"1\" lon=\"2\"/>z", "wpt[lat=1,lon=2]{}z"},
    {"<!-- note -->", "0"},
    {"<!-- note --></!-->", "-1"},
    {"<a b=\"1\",c=\"2\">t</a>", "a[b=1,c=2]{t}"},
    {"<a ,>t</a>", "a[]{t}"},
    {"<a b>t</a>", "a[b=]{t}"},
    {"<a b = ' v ' >t</a>", "a[b= v ]{t}"},
    {"<?xml-stylesheet href=\"x\"?><a />", "a[]{}"},
    {"<a/ >", "-1"},
    {"<?XML x?></?XML>", "-1"},
    {"<![CDATA[never closed <a>t</![CDATA[never>", "-1"},
    {"<a>1<b/>2</a>", "a[]{1<b/>2}"},
    {"<a/>t</a/>", "a[]{}t</a/>"},
    {"<a b=\"1\"/>", "a[b=1]{}"},
    {"<a\nb='1'\n>t</a\n>", "a[b=1]{t}"},
    // Comments, processing instructions and declarations where a start tag is looked for.
    {"<!-- exported by x --><a>t</a>", "a[]{t}"},
    {"<!----><a/>", "a[]{}"},
    {"<!-->--><a/>", "a[]{}"},
    {"<!-- a -- b --><a/>", "a[]{}"},
    {"<?app data='?'?><a/>", "a[]{}"},
    {"<?\?><a/>", "a[]{}"},
    {"<!DOCTYPE gpx><a/>", "a[]{}"},
    {"<!DOCTYPE gpx SYSTEM \"x>y\" 'p>q'><a/>", "a[]{}"},
    {"<!DOCTYPE gpx [ <!ENTITY e \"]>\"> <!-- ]> --> [<!x>] ]><a/>", "a[]{}"},
    {"<!DOCTYPE x ] ><a/>", "a[]{}"},
    {"<!ELEMENT a><a/>", "a[]{}"},
    {"<!-><a/>", "a[]{}"},
    {"<!-- never", "-1"},
    {"<!-->", "-1"},
    {"<? never", "-1"},
    {"<?>", "-1"},
    {"<![CDATA[ never", "-1"},
    {"<!DOCTYPE x [ >", "-1"},
    {"<!DOCTYPE x \"]>", "-1"},
    {"<!DOCTYPE x <!-- > ]>", "-1"},
    // Inside the content: complete sections hide end tags, unterminated ones do not.
    {"<a><!-- </a> --></a>", "a[]{<!-- </a> -->}"},
    {"<a><?p </a> ?></a>", "a[]{<?p </a> ?>}"},
    {"<a><!-- </a></a>", "a[]{<!-- }</a>"},
    {"<a><? </a></a>", "a[]{<? }</a>"},
    {"<a><!DOCTYPE </a> ></a>", "a[]{<!DOCTYPE } ></a>"},
    // A '/' that ends a name right before the '>'.
    {"<ele/>x", "ele[]{}x"},
    {"<trp:ShapingPoint/>", "trp:ShapingPoint[]{}"},
    {"<a/b>t</a/b>", "a/b[]{t}"},
    {"<a//>", "a/[]{}"},
    {"</>", "[]{}"},
};

}  // namespace

TEST(MarkupScanner, Fragments)
{
    for (const auto& fragment : kFragments) {
        // The std::string on one side makes this a comparison of contents, although expected is a
        // plain pointer.
        EXPECT_EQ(fragment.expected, ScanOnce(fragment.text)) << fragment.text;
        EXPECT_EQ(fragment.expected, ScanOnceLiterally(fragment.text)) << "literal: " << fragment.text;
    }
}

TEST(MarkupScanner, WalkStopsAtTheEndWithZero)
{
    const char* text = "<root k=\"v\">x</root>tail";
    const char* cursor = text;
    ScannedElement element;
    EXPECT_EQ(1, ScanNextElement(cursor, element));
    EXPECT_STREQ("tail", cursor);
    // "tail" holds no '<', so the second call finds nothing. It must also empty the element, or
    // the name and attribute of root from the first call would still be there.
    EXPECT_EQ(0, ScanNextElement(cursor, element));
    EXPECT_STREQ("tail", cursor);
    EXPECT_STREQ("", element.elementName.Text());
    EXPECT_EQ(0, element.attributeNames.Count());
}

TEST(MarkupScanner, NestedSameNameLeavesAnUnclosedEndTag)
{
    const char* text = "<a><a>x</a>y</a>";
    const char* cursor = text;
    ScannedElement element;
    // The inner end tag closes the outer start tag, so the cursor now stands at "y</a>". The next
    // call depends on that position, hence ASSERT.
    ASSERT_EQ(1, ScanNextElement(cursor, element));
    EXPECT_EQ(-1, ScanNextElement(cursor, element)) << "'/a' is read as a start tag and never closed";
}

TEST(MarkupScanner, SectionLengthsAndBlanks)
{
    // At most one length per text is not zero, and an unfinished section does not fall back to a
    // declaration: "<!--->" gives 0 four times, since its end may not reuse the opening dashes.
    // "<![CDATA]]>" lacks the second bracket and so counts as a declaration of 11. In "<!a [[]>]>"
    // the first '>' is still inside a bracket, so the length runs to the second one, 10.
    const struct {
        const char* text;
        int32_t cdata, instruction, comment, declaration;
    } cases[] = {{"<![CDATA[]]>", 12, 0, 0, 0},
                 {"<![CDATA[x]]>rest", 13, 0, 0, 0},
                 {"<![CDATA[]>", 0, 0, 0, 0},
                 {"<![CDATA[", 0, 0, 0, 0},
                 {"<![CDATA]]>", 0, 0, 0, 11},
                 {"<?xml?>", 0, 7, 0, 0},
                 {"<?xml version='1.0'?>", 0, 21, 0, 0},
                 {"<?xml >", 0, 0, 0, 0},
                 {"<?xm?>", 0, 6, 0, 0},
                 {"<?>", 0, 0, 0, 0},
                 {"<?\?>", 0, 4, 0, 0},
                 {"", 0, 0, 0, 0},
                 {"<![CDATA[]]]>", 13, 0, 0, 0},
                 {"<!---->", 0, 0, 7, 0},
                 {"<!--->", 0, 0, 0, 0},
                 {"<!-- a -->b-->", 0, 0, 10, 0},
                 {"<!DOCTYPE a [ ] ] >x>", 0, 0, 0, 19},
                 {"<!DOCTYPE a '>' \">\" >", 0, 0, 0, 21},
                 {"<!a [[]>]>", 0, 0, 0, 10}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.cdata, CdataSectionLength(c.text)) << c.text;
        EXPECT_EQ(c.instruction, ProcessingInstructionLength(c.text)) << c.text;
        EXPECT_EQ(c.comment, CommentLength(c.text)) << c.text;
        EXPECT_EQ(c.declaration, DeclarationLength(c.text)) << c.text;
        EXPECT_EQ(c.cdata, literal::CdataSectionLength(c.text)) << c.text;
        EXPECT_EQ(c.instruction, literal::ProcessingInstructionLength(c.text)) << c.text;
        EXPECT_EQ(c.comment, literal::CommentLength(c.text)) << c.text;
        EXPECT_EQ(c.declaration, literal::DeclarationLength(c.text)) << c.text;
    }
    // The bytes 0x80 and 0xFF count as blanks too, so the skip ends at the x, index 6. Starting at
    // index 7, the terminating NUL, it must not move.
    const char blanks[] = " \t\r\n\x80\xFFx";
    EXPECT_EQ(blanks + 6, SkipBlanks(blanks));
    EXPECT_EQ(blanks + 7, SkipBlanks(blanks + 7));
    EXPECT_TRUE(IsCharInSet('=', "=,> "));
    EXPECT_TRUE(IsCharInSet(' ', "=,> "));
    EXPECT_FALSE(IsCharInSet('\t', "=,> "));
    // A search such as strchr would find the terminator of the set string; here NUL must not count
    // as a member.
    EXPECT_FALSE(IsCharInSet('\0', "=,> "));
}

TEST(MarkupScanner, SectionEndsAreFoundTheSameWithTheBufferIndex)
{
    // The index of one buffer must answer as the direct search does, for views of any part of it,
    // in whatever order it is asked: backwards and out of order, as nested walks ask it, and
    // forwards.
    // With an instruction and a comment that end right where the search for their end starts.
    std::string text =
        "<![CDATA[a]]> <?\?> <![CDATA[ <?xml ?> <![CDATA[b]]]> ]]> <!----> <!-- <!-->--> <? <!---> --> "
        "<![CDATA[ <?xml";
    const char* begin = text.data();
    const char* end = begin + text.size();
    using Answers = std::vector<std::pair<int32_t, int32_t>>;
    // Answers for each view that starts at p, directly when index is null and otherwise through
    // the cache. The view's end grows by three bytes from an empty view, so some views cut a
    // section or its end mark short.
    auto answersAt = [&](const char* p, TextIndexCache* index) {
        Answers answers;
        for (const char* e = p; e <= end; e += 3) {
            if (index == nullptr) {
                // Two lengths share one number. The text is far shorter than 1000 bytes, so they
                // cannot mix: an instruction of 4 gives 4000, a comment of 7 gives 7.
                answers.push_back(
                    {CdataSectionLength(p, e), ProcessingInstructionLength(p, e) * 1000 + CommentLength(p, e)});
            } else {
                answers.push_back({CdataSectionLength(p, e, *index),
                                   ProcessingInstructionLength(p, e, *index) * 1000 + CommentLength(p, e, *index)});
            }
        }
        return answers;
    };
    const ptrdiff_t n = end - begin;
    std::vector<ptrdiff_t> backwards, forwards, zigzag;
    for (ptrdiff_t k = 0; k < n; ++k) {
        backwards.push_back(n - 1 - k);
        forwards.push_back(k);
        // Takes offsets from both ends in turn: 0, n - 1, 1, n - 2 and so on, reaching each offset
        // once.
        zigzag.push_back(k % 2 == 0 ? k / 2 : n - 1 - k / 2);
    }
    for (const auto* order : {&backwards, &forwards, &zigzag}) {
        // A new cache for each order, so that no order profits from what an earlier one looked up;
        // within an order the same cache serves all offsets.
        TextIndexCache index(begin, end, ProcessTagHashBase());
        for (ptrdiff_t offset : *order) {
            EXPECT_EQ(answersAt(begin + offset, nullptr), answersAt(begin + offset, &index)) << "from " << offset;
        }
    }
}
