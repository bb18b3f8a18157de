/*
 * Checks the helpers that cut and split text: fixed-size fields, file paths, lists separated by
 * '|' and byte limits that must not split a character. Each test runs a table of inputs and
 * expected results through one or two functions. The path tables have a Windows and a non-Windows
 * half, because the separator and the drive prefix change the answers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/text_utils.h"

TEST(TextUtils, CopyToFieldCutsAndLeavesTheRestAlone)
{
    // The size counts the terminator: 3 leaves room for "ab" and a NUL, and 1 for the NUL alone.
    // Zero or less writes nothing. With 6 the two bytes behind the terminator stay '#', so the
    // field is not padded.
    const struct {
        int32_t size;
        const char* field;  // the 6 bytes afterwards, from "######"
    } cases[] = {{4, "abc\0##"}, {3, "ab\0###"}, {1, "\0#####"}, {0, "######"}, {-5, "######"}, {6, "abc\0##"}};
    for (const auto& c : cases) {
        char field[6];
        std::memset(field, '#', sizeof field);
        CopyToField(field, TextString("abc"), c.size);
        // The whole field is compared as bytes, since a string comparison would stop at the NUL
        // and miss a write behind it.
        EXPECT_EQ(0, std::memcmp(c.field, field, sizeof field)) << "size " << c.size;
    }
}

TEST(TextUtils, PathExtension)
{
    // The extension is what follows the last dot of the whole text, so a dot in a folder name
    // counts when the file has none, and a closing quote stays attached.
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"trip.gpx", "gpx"},
        {"trip.GPX", "GPX"},
        {"a.b.c", "c"},
        {"trip.", ""},
        {"trip", ""},
        {"", ""},
#ifdef _WIN32
        {"D:\\maps.old\\points", "old\\points"},
        {"\"D:\\gps\\trip.gpx\"", "gpx\""},
#else
        {"/home/maps.old/points", "old/points"},
        {"\"/gps/trip.gpx\"", "gpx\""},
#endif
    };
    for (const auto& c : cases) EXPECT_STREQ(c.extension, PathExtension(c.path)) << c.path;
}

// The path rules in the platform's own form: '\' and a drive on Windows, '/' elsewhere.
TEST(TextUtils, FileTitleAndDirectoryPart)
{
    // The title runs from the last separator to the first dot after it, so "trip.old.gpx" gives
    // "trip". The folder keeps its final separator; on Windows a bare drive prefix belongs to
    // neither part.
    const struct {
        const char* path;
        const char* title;
        const char* folder;
    } cases[] = {
        {"trip", "trip", ""},
        {"trip.gpx", "trip", ""},
        {".gpx", "", ""},
#ifdef _WIN32
        {"D:\\data\\trip.old.gpx", "trip", "D:\\data\\"},
        {"D:\\data\\", "", "D:\\data\\"},
        {"D:.gpx", "", ""},
        {"D:trip.gpx", "trip", ""},
        {"D:\\data\\trip.gpx", "trip", "D:\\data\\"},
        {"\\\\server\\share\\x", "x", "\\\\server\\share\\"},
        {"D:\\gps.data\\trip", "trip", "D:\\gps.data\\"},
        {"a/b\\c.d", "c", "a/b\\"},
#else
        {"/data/trip.old.gpx", "trip", "/data/"},
        {"/data/", "", "/data/"},
        {"/home/u.v/trip.gpx", "trip", "/home/u.v/"},
        {"D:trip.gpx", "D:trip", ""},
        {"//server/share/x", "x", "//server/share/"},
        {"/gps.data/trip", "trip", "/gps.data/"},
        {"a\\b/c.d", "c", "a\\b/"},
#endif
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.title, FileTitle(c.path).Text()) << c.path;
        EXPECT_STREQ(c.folder, DirectoryPart(TextString(c.path)).Text()) << c.path;
    }
}

TEST(TextUtils, FindChar)
{
    EXPECT_EQ(1, FindChar("a.b.", '.'));
    EXPECT_EQ(-1, FindChar("a.b.", 'z'));
    EXPECT_EQ(-1, FindChar("", '.'));
    EXPECT_EQ(-1, FindChar("abc", '\0'));
}

TEST(TextUtils, ListField)
{
    // A negative index reads as 0, and one past the last field gives the empty text.
    const struct {
        const char* text;
        int32_t n;
        const char* field;
    } cases[] = {{"a|b|c", 0, "a"},  {"a|b|c", 1, "b"},       {"a|b|c", 2, "c"}, {"a|b|c", 3, ""},
                 {"a|b|c", -1, "a"}, {"a||c", 1, ""},         {"a|b|", 2, ""},   {"", 0, ""},
                 {"", 4, ""},        {"<name>|<ele>", 4, ""}, {"||||", 4, ""},   {"1|2|3|4|5|6|7", 4, "5"}};
    for (const auto& c : cases) EXPECT_STREQ(c.field, ListField(c.text, c.n).Text()) << c.text << " " << c.n;
}

TEST(TextUtils, CharacterCutKeepsUtf8CharactersWholeAndOtherTextsByByte)
{
    const struct {
        const char* text;
        int32_t room;
        int32_t kept;
    } cases[] = {
        {"abcdef", 4, 4},
        {"abc", 9, 3},
        {"\xe6\x9d\xb1\xe6\x9d\xb1", 4, 3},  // inside the second character: before it
        {"\xe6\x9d\xb1\xe6\x9d\xb1", 3, 3},  // at its end
        {"\xc3\xb6\xc3\xb6", 3, 2},          // inside a two-byte character
        {"\xf0\x9f\x98\x80x", 3, 0},         // inside the first, four-byte one
        {"\xf6\xf6\xf6\xf6", 3, 3},          // Windows-1252: every byte a character
        {"\xe6\x9d\xb1\xe6\x9d", 4, 4},      // a cut sequence: no UTF-8 text, cut by byte
        {"\xc0\xaf\xc0\xaf", 3, 3},          // an overlong form
        {"\xed\xa0\x80\xed\xa0\x80", 4, 4},  // surrogates
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.kept, CharacterCut(c.text, static_cast<int32_t>(std::strlen(c.text)), c.room)) << c.text;
    }
}
