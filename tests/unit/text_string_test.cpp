/*
 * Checks the text a TextString holds and, by comparing the pointers Text returns, the buffer
 * behind it. A default string points at one shared empty text, while a copy has a buffer of its
 * own even when empty; HoldsSharedEmpty tells the two states apart. Some calls hand a string its
 * own text, which goes wrong if the buffer is released or changed before the argument is read.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "support/text_string.h"

TEST(TextString, DefaultHoldsSharedEmptyAndAppendLeavesItIntact)
{
    TextString empty;
    EXPECT_TRUE(empty.HoldsSharedEmpty());
    EXPECT_STREQ("", empty.Text());
    // Append must move to a buffer of its own first, since a write in place would change what
    // other default strings show.
    empty.Append("abc");
    EXPECT_FALSE(empty.HoldsSharedEmpty());
    EXPECT_STREQ("abc", empty.Text());
    EXPECT_STREQ("", SharedEmptyText);
    empty.Clear();
    EXPECT_TRUE(empty.HoldsSharedEmpty());
}

TEST(TextString, CopiesOwnTheirBufferEvenWhenEmpty)
{
    TextString shared;
    TextString copy(shared);
    EXPECT_FALSE(copy.HoldsSharedEmpty());
    EXPECT_STREQ("", copy.Text());
    TextString fromText("");
    EXPECT_FALSE(fromText.HoldsSharedEmpty());
    TextString original("abc");
    TextString other(original);
    EXPECT_NE(original.Text(), other.Text());
    other.Append("d");
    EXPECT_STREQ("abc", original.Text());
}

TEST(TextString, AppendingItselfDoublesTheText)
{
    TextString text("ab");
    text.Append(text);
    EXPECT_STREQ("abab", text.Text());
    // The argument points into the buffer being extended: from "abab" it reads "bab", giving
    // "ababbab".
    text.Append(text.Text() + 1);
    EXPECT_STREQ(
        "abab"
        "bab",
        text.Text());
}

TEST(TextString, DecimalTextOfEveryKindOfValue)
{
    const struct {
        int32_t value;
        const char* text;
    } cases[] = {{0, "0"},
                 {9, "9"},
                 {10, "10"},
                 {305, "305"},
                 {-7, "-7"},
                 {INT32_MAX, "2147483647"},
                 {INT32_MIN, "-2147483648"}};
    // INT32_MIN is the hard case: its magnitude, 2147483648, does not fit in int32_t, so a plain
    // negation would overflow.
    for (const auto& c : cases) {
        EXPECT_STREQ(c.text, TextString(c.value).Text()) << c.value;
        TextString assigned("x");
        EXPECT_STREQ(c.text, assigned.Assign(c.value).Text()) << c.value;
    }
}

TEST(TextString, FillFirstPlaceholder)
{
    TextString text("a%sb%s");
    text.FillFirstPlaceholder(TextString("X"));
    EXPECT_STREQ("aXb%s", text.Text());
    text.FillFirstPlaceholder(TextString("Y"));
    EXPECT_STREQ("aXbY", text.Text());

    TextString plain("abc");
    const char* before = plain.Text();
    plain.FillFirstPlaceholder(TextString("X"));
    EXPECT_EQ(before, plain.Text()) << "no placeholder: the buffer stays";

    // In "%%s" the match starts at the second %, so the first stays and the result is "%X";
    // doubling is no escape. A value that itself contains "%s" goes in as it is.
    const struct {
        const char* text;
        const char* value;
        const char* result;
    } cases[] = {{"%%s", "X", "%X"}, {"%d%", "X", "%d%"}, {"%s", "%s", "%s"}, {"%", "X", "%"}, {"s%s", "", "s"}};
    for (const auto& c : cases) {
        TextString t(c.text);
        EXPECT_STREQ(c.result, t.FillFirstPlaceholder(TextString(c.value)).Text()) << c.text;
    }
}

TEST(TextString, InsertAtClampsThePosition)
{
    const struct {
        int32_t position;
        const char* result;
    } cases[] = {{1, "aXYbc"}, {-3, "XYabc"}, {10, "abcXY"}, {0, "XYabc"}, {3, "abcXY"}};
    for (const auto& c : cases) {
        TextString t("abc");
        EXPECT_STREQ(c.result, t.InsertAt("XY", c.position).Text()) << c.position;
    }
    TextString empty;
    EXPECT_STREQ("XY", empty.InsertAt("XY", 5).Text());
}

TEST(TextString, EraseRangeClipsToTheText)
{
    // The range is clipped at both ends: position -2 with count 3 covers -2 to 0, so just the 'a'
    // goes. Zero or negative counts remove nothing. INT32_MAX with count 5 would overflow if the
    // end were added up in 32 bits.
    const struct {
        int32_t position, count;
        const char* result;
    } cases[] = {{1, 1, "acdef"}, {-2, 3, "bcdef"}, {4, 10, "abcd"},    {2, 0, "abcdef"}, {2, -1, "abcdef"},
                 {-2, 5, "def"},  {6, 3, "abcdef"}, {-10, 3, "abcdef"}, {0, 6, ""},       {INT32_MAX, 5, "abcdef"}};
    for (const auto& c : cases) {
        TextString t("abcdef");
        EXPECT_STREQ(c.result, t.EraseRange(c.position, c.count).Text()) << c.position << "," << c.count;
    }
    TextString shared;
    shared.EraseRange(0, 5);
    EXPECT_TRUE(shared.HoldsSharedEmpty());
}

TEST(TextString, EraseRangeKeepsTheBuffer)
{
    TextString t("abcdef");
    const char* before = t.Text();
    t.EraseRange(1, 2);
    EXPECT_EQ(before, t.Text());
}

TEST(TextString, LeftSetFromRangeAndConcatenate)
{
    TextString abc("abc");
    EXPECT_STREQ("abc", TextString::Left(abc, 5).Text());
    EXPECT_STREQ("abc", TextString::Left(abc, 3).Text());
    EXPECT_STREQ("a", TextString::Left(abc, 1).Text());
    TextString none = TextString::Left(abc, 0);
    EXPECT_STREQ("", none.Text());
    EXPECT_FALSE(none.HoldsSharedEmpty());

    const char hello[] = "hello";
    TextString range;
    EXPECT_STREQ("hel", range.SetFromRange(hello, 3).Text());
    // Three bytes are offered, but the text ends at the NUL after 'a', so the length is 1.
    const char withNul[] = {'a', '\0', 'b'};
    EXPECT_EQ(1, range.SetFromRange(withNul, 3).Length());

    TextString joined = TextString::Concatenate(abc, "de");
    EXPECT_STREQ("abcde", joined.Text());
    EXPECT_STREQ("abc", abc.Text());
    EXPECT_STREQ("abcabc", TextString::Concatenate(abc, abc).Text());
}

TEST(TextString, AssignFromItsOwnTextReadsNoReleasedMemory)
{
    TextString t("abcdef");
    t.Assign(t);
    EXPECT_STREQ("abcdef", t.Text());
    // The source now starts inside t's own buffer, at "cdef"; the next call takes two characters
    // from index 1 of that.
    t.Assign(t.Text() + 2);
    EXPECT_STREQ("cdef", t.Text());
    t.SetFromRange(t.Text() + 1, 2);
    EXPECT_STREQ("de", t.Text());
}
