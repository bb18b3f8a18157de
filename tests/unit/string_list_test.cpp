/*
 * Checks StringList through its public calls: adding, replacing, finding, clearing, and asking for
 * an index past the end. Each test builds its own list, so no test depends on another.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/string_list.h"

TEST(StringList, ManyItemsKeepTheirOrderAndEveryChangeIsANewRevision)
{
    StringList list;
    uint64_t revision = list.Revision();
    for (int i = 0; i < 10000; ++i) {
        list.Add(std::to_string(i).c_str());
        EXPECT_NE(revision, list.Revision());
        revision = list.Revision();
    }
    ASSERT_EQ(10000, list.Count());
    // Steps of 997 sample eleven items, 0, 997 and so on up to 9970, so order is checked almost to
    // the end.
    for (int i = 0; i < 10000; i += 997) EXPECT_EQ(std::to_string(i), list.ItemAt(i));
    list.ReplaceAt(3, "three");
    EXPECT_NE(revision, list.Revision());
    revision = list.Revision();
    list.Clear();
    EXPECT_NE(revision, list.Revision());
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(nullptr, list.ItemAt(0));
    list.Add("again");
    EXPECT_STREQ("again", list.ItemAt(0));
    EXPECT_EQ(1, list.Count());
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
    // Five items have the indexes 0 to 4, so 5 is the first out of range: the call neither changes
    // an item nor appends one.
    list.ReplaceAt(5, "z");
    EXPECT_EQ(5, list.Count());
    EXPECT_EQ(nullptr, list.ItemAt(5));
    list.ReplaceAt(4, "z");
    EXPECT_STREQ("z", list.ItemAt(4));
    // The new text is the list's own stored item, so freeing the old text before copying would
    // break this.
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
