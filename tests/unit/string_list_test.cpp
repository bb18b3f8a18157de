/*
 * Checks growth, clearing, searching, bounds and ownership of text in StringList, with a fresh
 * list in every test.
 */
#include <gtest/gtest.h>

#include "support/string_list.h"

// The array grows to twice its size plus four when it is full: 0 to 4, 4 to 12, 12 to 28.
TEST(StringList, GrowsByDoublingPlusFour)
{
    StringList list;
    EXPECT_EQ(0, list.Allocated());
    const int expected[] = {4, 4, 4, 4, 12, 12, 12, 12, 12, 12, 12, 12, 28};
    for (int i = 0; i < 13; ++i) {
        list.Add("x");
        EXPECT_EQ(expected[i], list.Allocated()) << "after Add " << i + 1;
    }
    EXPECT_EQ(13, list.Count());
}

TEST(StringList, ClearKeepsTheArray)
{
    StringList list;
    // Five items take the array to 12 places, so the twelve added after Clear fit without another
    // growth.
    for (int i = 0; i < 5; ++i) list.Add("x");
    list.Clear();
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(12, list.Allocated());
    for (int i = 0; i < 12; ++i) list.Add("y");
    EXPECT_EQ(12, list.Allocated());
}

TEST(StringList, FindIsExactAndFirst)
{
    StringList list;
    EXPECT_EQ(-1, list.Find("lat"));
    list.Add("lon");
    list.Add("lat");
    list.Add("lat");
    EXPECT_EQ(1, list.Find("lat"));
    EXPECT_EQ(-1, list.Find("LAT"));
    EXPECT_EQ(-1, list.Find("la"));
    list.Add("");
    EXPECT_EQ(3, list.Find(""));
}

TEST(StringList, ItemAtAndReplaceAtTestTheUpperBound)
{
    StringList list;
    const char* items[] = {"a", "b", "c", "d", "e"};
    for (const char* item : items) list.Add(item);
    list.ReplaceAt(5, "z");
    EXPECT_EQ(5, list.Count());
    EXPECT_EQ(nullptr, list.ItemAt(5));
    list.ReplaceAt(4, "z");
    EXPECT_STREQ("z", list.ItemAt(4));
    // The new text is the item being replaced, so it has to be copied before the old one is freed.
    list.ReplaceAt(0, list.ItemAt(0));
    EXPECT_STREQ("a", list.ItemAt(0));
}

TEST(StringList, ItemsAreCopies)
{
    char text[] = "abc";
    StringList list;
    list.Add(text);
    text[0] = 'z';
    EXPECT_STREQ("abc", list.ItemAt(0));
    list.AddRange("hello", 2);
    EXPECT_STREQ("he", list.ItemAt(1));
}
