/*
 * Checks how conversion settings pass between global variables and a store that outlives the
 * process. A test builds an IsolatedSettingsStore first, puts raw values in with WriteSetting or
 * files, or sets the globals and calls SaveSettings, and then calls LoadSettings and compares the
 * globals. Those globals, such as IconNumber and FieldTemplates, outlive a test, so round trips
 * call ResetSettingsToDefaults between save and load; without it the values left in memory would
 * pass for loaded ones. Tests of files and folders run off Windows, and the test of a held mutex
 * runs on Windows alone.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <ctime>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/conversion_settings.h"
#include "model/coordinates.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

// Copies the global template list into strings, so that one EXPECT_EQ compares count, order and
// text together.
std::vector<std::string> Templates()
{
    std::vector<std::string> texts;
    for (int32_t i = 0; i < FieldTemplates.Count(); ++i) texts.push_back(FieldTemplates.ItemAt(i));
    return texts;
}

// Five entries, the last two empty. The empty ones count: a list of three would not compare equal.
const std::vector<std::string> kDefaults = {"<type>", "<name>", "<desc>", "", ""};

// The value starts as "unchanged", so a ReadSetting that left its argument alone would show up
// here and not pass for an empty value.
std::string Read(const char* name)
{
    TextString value("unchanged");
    ReadSetting(name, value);
    return value.Text();
}

}  // namespace

TEST(ConversionSettings, NoStoreYetGivesTheDefaults)
{
    IsolatedSettingsStore store;
    EXPECT_FALSE(store.Exists());
    // A number that is not the default, so the 9 below has to come from LoadSettings.
    IconNumber = 77;
    LoadSettings();
    EXPECT_EQ(9, IconNumber);
    EXPECT_EQ(kDefaults, Templates());
#ifdef _WIN32
    // Reading creates the key, as opening it does.
    EXPECT_TRUE(store.Exists());
    EXPECT_EQ(0, store.ValueCount());
#else
    EXPECT_FALSE(store.Exists()) << "reading writes nothing";
#endif
}

TEST(ConversionSettings, StoredValues)
{
    // A missing value, an empty Strings or an icon of "0" gives the defaults for both settings.
    // Other unusable icon values cost the icon alone. A short list is filled up with empty
    // templates and a long one is cut at five: "<name>|<ele>" loads as two texts and three empty
    // ones, "1|2|3|4|5|6|7" as 1 to 5. "||||" is five empty templates, which is not the same as
    // "".
    const struct {
        const char* icon;  // null: not stored
        const char* strings;
        int32_t iconNumber;
        std::vector<std::string> templates;
    } cases[] = {
        {"0", "a|b|c|d|e", 9, kDefaults},
        {"12", "<name>|<ele>", 12, {"<name>", "<ele>", "", "", ""}},
        {"5", "||||", 5, {"", "", "", "", ""}},
        {"5", "1|2|3|4|5|6|7", 5, {"1", "2", "3", "4", "5"}},
        {"25", "<name>||||", 9, {"<name>", "", "", "", ""}},  // no icon 25: the default, the templates kept
        {"18", "<name>||||", 18, {"<name>", "", "", "", ""}},
        {"-3", "<name>||||", 9, {"<name>", "", "", "", ""}},
        {"256", "<name>||||", 9, {"<name>", "", "", "", ""}},  // whose low byte would be 0
        {"7.9", "<name>||||", 7, {"<name>", "", "", "", ""}},
        {"x", "<sym>||||", 9, {"<sym>", "", "", "", ""}},
        {"12", nullptr, 9, kDefaults},
        {nullptr, "<name>||||", 9, kDefaults},
        {"12", "", 9, kDefaults},
    };
    for (const auto& c : cases) {
        // A new store for each case, so that a null column means a value that is absent, not one
        // left by the case before.
        IsolatedSettingsStore store;
        if (c.icon != nullptr) WriteSetting("Icon", c.icon);
        if (c.strings != nullptr) WriteSetting("Strings", c.strings);
        LoadSettings();
        EXPECT_EQ(c.iconNumber, IconNumber) << (c.icon ? c.icon : "(none)");
        EXPECT_EQ(c.templates, Templates()) << (c.strings ? c.strings : "(none)");
    }
}

#ifndef _WIN32
TEST(ConversionSettings, TheFilesOfEarlierVersionsAreReadAndReplacedAtTheFirstSave)
{
    // A file per value, as an editor or echo writes them: one line break goes.
    const struct {
        // One break goes and no more: "7\r\n" counts as one and gives 7, while "7\n\n" keeps a
        // break after the digit, is no number and gives 9.
        const char* icon;
        const char* strings;
        int32_t iconNumber;
    } cases[] = {{"7\n", "<name>||||\n", 7}, {"7\r\n", "<name>||||\r\n", 7}, {"7\n\n", "<name>||||", 9}};
    for (const auto& c : cases) {
        IsolatedSettingsStore store;
        const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/QuorviaSoft/gpxtozendro/";
        MakeFolder(std::string(std::getenv("XDG_CONFIG_HOME")) + "/QuorviaSoft");
        MakeFolder(folder);
        WriteFileBytes(folder + "Icon", c.icon);
        WriteFileBytes(folder + "Strings", c.strings);
        WriteFileBytes(folder + "Input", "/gps/trip.gpx\n");
        LoadSettings();
        EXPECT_EQ(c.iconNumber, IconNumber) << c.icon;
        EXPECT_EQ("<name>", Templates()[0]) << c.strings;
        EXPECT_EQ("/gps/trip.gpx", StoredInput());
        // A save puts the unit in one file in their place; Input keeps its own.
        IconNumber = 4;
        ASSERT_TRUE(SaveSettings());
        EXPECT_EQ((std::vector<std::string>{"Input", "settings"}), FolderEntries(folder));
        // From here memory holds 9 and the default templates, so 4 and "<name>" can only come out
        // of the file.
        ResetSettingsToDefaults();
        LoadSettings();
        EXPECT_EQ(4, IconNumber);
        EXPECT_EQ("<name>", Templates()[0]);
    }
}

TEST(ConversionSettings, EveryByteOfAValueComesBackFromTheOneFile)
{
    IsolatedSettingsStore store;
    // Texts that a line-based file could confuse with its own syntax: real line breaks, a
    // backslash followed by the letter n, a backslash at the very end, an equals sign and a hash.
    // None holds a bar, since that separates the templates in Strings.
    const std::vector<std::string> saved = {"ends in a line break\n", "a\\nb \\ c\\", "x=y # z\r\n", "\n", "\\"};
    FieldTemplates.Clear();
    for (const std::string& t : saved) FieldTemplates.Add(t.c_str());
    IconNumber = 12;
    ASSERT_TRUE(SaveSettings());
    ResetSettingsToDefaults();
    LoadSettings();
    EXPECT_EQ(saved, Templates());
    EXPECT_EQ(12, IconNumber);
}

TEST(ConversionSettings, ASaveRemovesTheTemporaryFilesOfKilledSaves)
{
    IsolatedSettingsStore store;
    ResetSettingsToDefaults();
    // The first save creates the folder that the leftover files are then written to.
    ASSERT_TRUE(SaveSettings());
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/QuorviaSoft/gpxtozendro/";
    // Of a process that is gone, of this one (a save under way), and of an earlier version: one
    // a minute old, one made just now.
    const std::string gone = folder + ".settings-2147483646-abcdef",
                      mine = folder + ".settings-" + std::to_string(getpid()) + "-abcdef";
    WriteFileBytes(gone, "x");
    WriteFileBytes(mine, "x");
    WriteFileBytes(folder + ".set-old123", "x");
    WriteFileBytes(folder + ".set-new123", "x");
    // Access and modification time, both 120 seconds back, which puts this file past the age of a
    // minute while .set-new123 stays fresh.
    struct timespec times[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
    utimensat(AT_FDCWD, (folder + ".set-old123").c_str(), times, 0);
    ASSERT_TRUE(SaveSettings());
    // The file of the process that is gone and the old .set- file are removed. The other two may
    // belong to a save still running, so they stay.
    EXPECT_EQ(
        (std::vector<std::string>{".set-new123", ".settings-" + std::to_string(getpid()) + "-abcdef", "settings"}),
        FolderEntries(folder));
}
#endif

TEST(ConversionSettings, ValuesOfAnyLengthReadWhole)
{
    IsolatedSettingsStore store;
    for (size_t length : {size_t(0), size_t(1), size_t(199), size_t(200), size_t(2003), size_t(70000)}) {
        std::string value(length, 'p');
        WriteSetting("Input", value.c_str());
        EXPECT_EQ(value, Read("Input")) << length;
    }
    EXPECT_EQ("", Read("NeverWritten"));

    // Five templates of 40 characters and more survive a save and a start.
    std::vector<std::string> saved;
    // The runs of x are 40, 100, 160, 220 and 280 long. With 15 characters before each and four
    // bars between them, the joined value has 879 characters, and a cut or a swap would show in
    // the comparison.
    for (int i = 0; i < 5; ++i)
        saved.push_back("Line " + std::to_string(i) + ": <name> " + std::string(static_cast<size_t>(40 + 60 * i), 'x'));
    FieldTemplates.Clear();
    for (const std::string& t : saved) FieldTemplates.Add(t.c_str());
    IconNumber = 12;
    SaveSettings();
    ResetSettingsToDefaults();
    LoadSettings();
    EXPECT_EQ(12, IconNumber);
    EXPECT_EQ(saved, Templates());
}

TEST(ConversionSettings, SaveJoinsTheTemplatesAndWritesTheIconAsText)
{
    IsolatedSettingsStore store;
    ResetSettingsToDefaults();
    SaveSettings();
    // Five templates take four bars, so the two empty ones at the end leave two bars after
    // "<desc>".
    EXPECT_EQ("<type>|<name>|<desc>||", Read("Strings"));
    EXPECT_EQ("9", Read("Icon"));
    EXPECT_EQ("0", Read("IconBySymbol"));
    EXPECT_EQ("0", Read("DeviceText"));
    EXPECT_EQ("1252", Read("CodePage"));
    EXPECT_EQ("0", Read("Split"));
    EXPECT_EQ("wpt", Read("Points"));
    EXPECT_EQ(7, store.ValueCount()) << "Input is not written by SaveSettings";

    FieldTemplates.ReplaceAt(3, "Line: <cmt>");
    // Saving does not check the range; loading does. So "-18" reaches the store, and the load
    // below turns it into 9 but keeps the templates.
    IconNumber = -18;
    SaveSettings();
    EXPECT_EQ("<type>|<name>|<desc>|Line: <cmt>|", Read("Strings"));
    EXPECT_EQ("-18", Read("Icon"));
    LoadSettings();
    EXPECT_EQ(9, IconNumber) << "an icon number outside 1 to 18 loads as the default";
    EXPECT_EQ("Line: <cmt>", Templates()[3]);
}

TEST(ConversionSettings, ResetTouchesOnlyMemory)
{
    IsolatedSettingsStore store;
    WriteSetting("Icon", "3");
    WriteSetting("Strings", "a||||");
    LoadSettings();
    ResetSettingsToDefaults();
    EXPECT_EQ(9, IconNumber);
    EXPECT_EQ(kDefaults, Templates());
    // Read goes to the store and not to the globals, so it shows what the reset left there.
    EXPECT_EQ("3", Read("Icon"));
    EXPECT_EQ("a||||", Read("Strings"));
}

TEST(ConversionSettings, ValueBytesAreKeptExactly)
{
    IsolatedSettingsStore store;
#ifdef _WIN32
    // In the program's code page: UTF-8 where the manifest asks for it, else Windows-1252.
    const std::string text = GetACP() == CP_UTF8 ? "D:\\gps\\caf\xC3\xA9 \"x\"\t|y|" : "D:\\gps\\caf\xE9 \"x\"\t|y|";
#else
    const std::string text = "D:\\gps\\caf\xE9 \"x\"\t|y|";
#endif
    // Bars split only the templates; in Input they are ordinary characters and come back in place.
    WriteSetting("Input", text.c_str());
    EXPECT_EQ(text, Read("Input"));
    WriteSetting("Input", "");
    EXPECT_EQ("", Read("Input"));
}

#ifndef _WIN32

TEST(ConversionSettings, GarbageInTheStoreGivesTheDefaultsSilently)
{
    const struct {
        const char* what;
        // The lengths 4 and 3 are given because a plain C string would end at the first NUL. The
        // last literal is in two pieces since "\012" in one would be a single line feed.
        std::string icon;
    } garbage[] = {{"binary bytes", std::string("\x00\xff\x01\x02", 4)},
                   {"a number too long", std::string(500, '7')},
                   {"text", "nine"},
                   {"a NUL first", std::string("\0"
                                               "12",
                                               3)}};
    for (const auto& g : garbage) {
        IsolatedSettingsStore store;
        WriteSetting("Strings", "<name>||||");
        std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/QuorviaSoft/gpxtozendro/";
        // Written as a file because a C string handed to WriteSetting would stop at a NUL. The
        // WriteSetting call above comes first, as it creates the folder.
        WriteFileBytes(folder + "Icon", g.icon);
        // Has to exist before LoadSettings runs, or a message box shown by the load would not be
        // recorded.
        BoxRecorder recorder;
        LoadSettings();
        EXPECT_TRUE(recorder.Boxes().empty()) << g.what;
        // Nothing of it is an icon number from 1 to 18: the default, and the templates are kept
        // unless the value reads as empty (a NUL first), which means no settings at all.
        EXPECT_EQ(9, IconNumber) << g.what;
        // Two of the four values begin with a NUL, the binary bytes and the last one, and these
        // expect "<type>".
        EXPECT_EQ(g.icon[0] == '\0' ? "<type>" : "<name>", Templates()[0]) << g.what;
    }
    // A value that is a folder, and a store folder that is a file, read as empty and take no writes.
    IsolatedSettingsStore store;
    std::string base = std::getenv("XDG_CONFIG_HOME");
    MakeFolder(base + "/QuorviaSoft/gpxtozendro/Icon");
    TextString value("unchanged");
    ReadSetting("Icon", value);
    EXPECT_STREQ("", value.Text());
    WriteSetting("Icon", "5");
    EXPECT_TRUE(std::filesystem::is_directory(base + "/QuorviaSoft/gpxtozendro/Icon"));
    RemoveAll(base + "/QuorviaSoft");
    MakeFolder(base);
    WriteFileBytes(base + "/QuorviaSoft", "not a folder");
    WriteSetting("Input", "x");
    ReadSetting("Input", value);
    EXPECT_STREQ("", value.Text());
    LoadSettings();
    EXPECT_EQ(9, IconNumber);
}
#endif

TEST(ConversionSettings, ChoicesOfIconsAndTextsAreStoredBesideTheTemplates)
{
    IsolatedSettingsStore store;
    ResetSettingsToDefaults();
    IconBySymbol = true;
    DeviceText = true;
    DeviceCodePage = 1250;
    ASSERT_TRUE(SaveSettings());
    ResetSettingsToDefaults();
    // Shows that the reset took effect, so the true values below are loaded ones.
    EXPECT_FALSE(IconBySymbol);
    LoadSettings();
    EXPECT_TRUE(IconBySymbol);
    EXPECT_TRUE(DeviceText);
    EXPECT_EQ(1250, DeviceCodePage);
    // Values that are none of the stored forms: off, and 1252.
    const struct {
        // Only "1" switches a choice on; "yes", "2" and an empty value leave it off. A code page
        // that is not accepted falls back to 1252 without touching the two switches, as "12.5"
        // shows.
        const char* bySymbol;
        const char* deviceText;
        const char* codePage;
        bool on;
        int32_t number;
    } cases[] = {{"1", "1", "932", true, 932},   {"0", "0", "1252", false, 1252}, {"yes", "2", "0", false, 1252},
                 {"", "", "70000", false, 1252}, {"1", "1", "12.5", true, 1252},  {"1", "1", "x", true, 1252}};
    // The cases share one store, so each writes all three values over those of the case before.
    for (const auto& c : cases) {
        WriteSetting("IconBySymbol", c.bySymbol);
        WriteSetting("DeviceText", c.deviceText);
        WriteSetting("CodePage", c.codePage);
        LoadSettings();
        EXPECT_EQ(c.on, IconBySymbol) << c.bySymbol;
        EXPECT_EQ(c.on, DeviceText) << c.deviceText;
        EXPECT_EQ(c.number, DeviceCodePage) << c.codePage;
    }
    // The choices of the points, as --points names the kinds; anything else is waypoints alone.
    const struct {
        const char* split;
        const char* points;
        bool on;
        uint8_t kinds;
    } points[] = {{"1", "rtept,trkpt", true, kRoutePointElements | kTrackPointElements},
                  {"0", "wpt", false, kWaypointElements},
                  {"yes", "tracks", false, kWaypointElements},
                  {"", "", false, kWaypointElements}};
    for (const auto& c : points) {
        WriteSetting("Split", c.split);
        WriteSetting("Points", c.points);
        LoadSettings();
        EXPECT_EQ(c.on, SplitWhenNeeded) << c.split;
        EXPECT_EQ(c.kinds, PointKinds) << c.points;
        // A save builds the text from PointKinds, so the names must come back in the same form and
        // order.
        if (c.on) {
            ASSERT_TRUE(SaveSettings());
            EXPECT_EQ(c.points, Read("Points"));
        }
    }
}

#ifdef _WIN32
#include <chrono>
#include <thread>

TEST(ConversionSettings, AStoreHeldByAnotherIsWaitedForSecondsAtMost)
{
    IsolatedSettingsStore store;
    WriteSetting("Icon", "4");
    WriteSetting("Strings", "<name>||||");
    // Another holder of the store, as a program that hangs mid-save would be.
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr), release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // A Windows mutex belongs to a thread, and its owner can take it again without waiting. Held
    // by the test's own thread, it would not block SaveSettings at all, hence a second thread.
    std::thread holder([&] {
        HANDLE mutex = CreateMutexA(nullptr, TRUE, "Local\\ZendroCreateSettings");
        SetEvent(held);
        WaitForSingleObject(release, INFINITE);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    });
    // Without this wait the load and save could run before the other thread has the mutex.
    WaitForSingleObject(held, INFINITE);
    const auto started = std::chrono::steady_clock::now();
    LoadSettings();  // reads the store as it stands
    EXPECT_EQ(4, IconNumber);
    EXPECT_FALSE(SaveSettings());
    EXPECT_EQ(SettingsBusyError(), LastSystemError());
    // Taken before the release, so it covers the load and the refused save together.
    const auto waited = std::chrono::steady_clock::now() - started;
    SetEvent(release);
    // Once the thread has ended, the mutex is released and nothing waits on the events any more,
    // so their handles can be closed.
    holder.join();
    CloseHandle(held);
    CloseHandle(release);
    EXPECT_LT(waited, std::chrono::seconds(20));
    EXPECT_TRUE(SaveSettings()) << "and once it is free again, the save goes through";
}
#endif
