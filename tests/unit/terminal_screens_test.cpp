/*
 * Drives the text-mode main screen with scripted input and checks what it prints, what it returns
 * and what it leaves in the settings. Main() feeds a string of answers, one to a line, to
 * RunMainScreen and gives back the result with the output. The settings are globals such as
 * InputPath, FieldTemplates and IconNumber, which SetUp resets before each fixture test. Within a
 * test they carry over from one Main() call to the next, and several tests build on that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/conversion_settings.h"
#include "app/parameters_form.h"
#include "platform/platform.h"
#include "test_support.h"
#include "ui/terminal/icon_art.h"
#include "ui/terminal/terminal_screens.h"

namespace {

// One whole run of the main screen: its return value and the text printed by it and by the screens
// opened from it.
struct Screen {
    int result;
    std::string shown;
};

class TerminalScreens : public ::testing::Test {
protected:
    // InputPath is emptied too, since a path left by an earlier test would be proposed when a file
    // is selected.
    void SetUp() override
    {
        ResetSettingsToDefaults();
        InputPath.Clear();
    }

    Screen Main(const std::string& typed)
    {
        std::istringstream in(typed);
        std::ostringstream out;
        TerminalIo io{in, out, false};
        int result = RunMainScreen(io);
        return {result, out.str()};
    }

    static size_t Count(const std::string& text, const std::string& piece)
    {
        size_t count = 0;
        // The search moves on by one character, so overlapping pieces count as well: "aa" is found
        // twice in "aaa".
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
        return count;
    }

    // Members are built before SetUp and destroyed after the test body, so the store is in place
    // for everything a test does.
    IsolatedSettingsStore store;
    TemporaryFolder folder;
};

}  // namespace

TEST_F(TerminalScreens, MainScreenShowsTheDialogsTextsAndLeaves)
{
    // Three ways out with the same result: the exit choice, input that ends at once, and an
    // unknown choice followed by the exit choice.
    for (const char* typed : {"x\n", "", "nonsense\nx\n"}) {
        Screen screen = Main(typed);
        EXPECT_EQ(2, screen.result) << typed;
        EXPECT_NE(std::string::npos, screen.shown.find("== Zendro Create =="));
        EXPECT_NE(
            std::string::npos,
            screen.shown.find("Use this program to create a Quorvia Zendro file using data from a GPX waypoint file."));
        EXPECT_NE(std::string::npos, screen.shown.find("Select Input File"));
        EXPECT_NE(std::string::npos, screen.shown.find("Change Parameters"));
        EXPECT_NE(std::string::npos, screen.shown.find("Exit"));
    }
}

TEST_F(TerminalScreens, SelectingAFile)
{
    std::string path = folder.PathOf("trip.gpx");
    WriteFileBytes(path, "<gpx/>");
    // The proposed path is taken with Enter; a name without an extension gets ".gpx".
    InputPath.Assign(path.c_str());
    Screen proposed = Main("1\n\n");
    EXPECT_EQ(1013, proposed.result);
    EXPECT_STREQ(path.c_str(), InputPath.Text());
    EXPECT_NE(std::string::npos, proposed.shown.find("[" + path + "]"));

    InputPath.Clear();
    // Typed without ".gpx", the name must lead to the same file as above.
    Screen typed = Main("1\n" + folder.PathOf("trip") + "\n");
    EXPECT_EQ(1013, typed.result);
    EXPECT_STREQ(path.c_str(), InputPath.Text());

    // A file that does not exist is refused and the main screen stays; nothing changes.
    InputPath.Assign("kept");
    Screen missing = Main("1\n" + folder.PathOf("absent.gpx") + "\nx\n");
    EXPECT_EQ(2, missing.result);
    EXPECT_NE(std::string::npos, missing.shown.find("File not found: " + folder.PathOf("absent.gpx")));
    EXPECT_STREQ("kept", InputPath.Text());
    EXPECT_EQ(2, Count(missing.shown, "Select Input File"));

    // A long path is taken whole, typed or proposed: one cut to 255 bytes named another file.
    std::string deep = folder.PathOf(std::string(120, 'd'));
    MakeFolder(deep);
    deep += "/" + std::string(120, 'e');
    MakeFolder(deep);
    const std::string longPath = deep + "/trip.gpx";
    // Two folder names of 120 bytes, their separators and "/trip.gpx" add 251 bytes to the
    // temporary folder's path. The check makes sure that the sum passes both 255 and 260; a
    // shorter path would not show a cut.
    ASSERT_GT(longPath.size(), 260u);
    WriteFileBytes(longPath, "<gpx/>");
    InputPath.Clear();
    // The last four bytes, ".gpx", are left out, so the extension has to be added to a long path
    // too.
    EXPECT_EQ(1013, Main("1\n" + longPath.substr(0, longPath.size() - 4) + "\n").result);
    EXPECT_EQ(longPath, InputPath.Text());
    Screen again = Main("1\n\n");
    EXPECT_EQ(1013, again.result);
    EXPECT_EQ(longPath, InputPath.Text());
    EXPECT_NE(std::string::npos, again.shown.find("[" + longPath + "]"));

    // Going back without a file, and Enter with nothing proposed, leave InputPath alone.
    InputPath.Clear();
    // The first 1 is answered with Enter, the second with "-", which goes back. Both return to the
    // main screen, where x leaves.
    EXPECT_EQ(2, Main("1\n\n1\n-\nx\n").result);
    EXPECT_STREQ("", InputPath.Text());
}

TEST_F(TerminalScreens, ControlBytesFromOutsideAreShownNotObeyed)
{
    // A stored path and stored templates may hold escapes that would set the window's title or
    // clear the screen.
    InputPath.Assign("/tmp/\x1b]0;owned\x07\x1b[2J.gpx");
    FieldTemplates.Clear();
    // C2 9B is the UTF-8 form of U+009B, a control character that does the work of Esc and "["
    // together. The literal is broken before "2J" because a hex escape would otherwise take the 2
    // as one more digit.
    for (const char* t : {"<type>\x1b[31m",
                          "\xC2\x9B"
                          "2J",
                          "", "", ""})
        FieldTemplates.Add(t);
    // 1 shows the stored path as the proposal and "-" goes back; 2 shows the templates and c
    // cancels. Both places that print stored text are thus in one output.
    Screen screen = Main("1\n-\n2\nc\nx\n");
    EXPECT_EQ(std::string::npos, screen.shown.find('\x1b'));
    EXPECT_EQ(std::string::npos, screen.shown.find("\xC2\x9B"
                                                   "2"));
    // Only the control bytes are spelled out, as \x and two lower-case hex digits; the printable
    // rest of the sequence stays as it is.
    EXPECT_NE(std::string::npos, screen.shown.find("[/tmp/\\x1b]0;owned\\x07\\x1b[2J.gpx]"));
    EXPECT_NE(std::string::npos, screen.shown.find("<type>\\x1b[31m"));
    EXPECT_NE(std::string::npos, screen.shown.find("\\xc2\\x9b2J"));
}

TEST_F(TerminalScreens, ParametersShowTheTemplatesAndTheIcon)
{
    Screen screen = Main("2\nc\nx\n");
    EXPECT_NE(std::string::npos, screen.shown.find("Specify Sources of Data"));
    EXPECT_NE(
        std::string::npos,
        screen.shown.find("For each item, use a constant string, an XML tag in angle brackets, or a combination."));
    for (const char* label : kTemplateLabels) EXPECT_NE(std::string::npos, screen.shown.find(label)) << label;
    EXPECT_NE(std::string::npos, screen.shown.find("<type>"));
    EXPECT_NE(std::string::npos, screen.shown.find("Icon:                    9"));
    std::ostringstream art;
    // The expected picture comes from the same function with the same indent, so this proves that
    // the picture is on the screen, not what it looks like.
    DrawIconArt(art, 9, false, "       ");
    EXPECT_NE(std::string::npos, screen.shown.find(art.str())) << "the icon's picture is drawn";
    EXPECT_EQ(2, Count(screen.shown, "Quorvia Zendro Create/Conversion")) << "Cancel returns to the main screen";
}

TEST_F(TerminalScreens, OkStoresCancelDoesNot)
{
    // '|' becomes a blank, a long template is cut to 399 characters, '-' empties a template.
    std::string typed = "2\n1\na|b\n4\n" + std::string(450, 'x') + "\n3\n-\n6\n14\no\nx\n";
    // In the script, choice n edits template n - 1: 1 takes "a|b", 4 the 450 x's and 3 the "-".
    // Then 6 sets icon 14, o stores and x leaves. Of the 450 characters 399 stay, which gives the
    // 51 in the message.
    Screen screen = Main(typed);
    EXPECT_EQ(2, screen.result);
    EXPECT_NE(std::string::npos, screen.shown.find("at most 399 characters: the 51 after them are left out"))
        << "nothing typed is cut without a word";
    EXPECT_STREQ("a b", FieldTemplates.ItemAt(0));
    EXPECT_STREQ("", FieldTemplates.ItemAt(2));
    EXPECT_EQ(std::string(399, 'x'), FieldTemplates.ItemAt(3));
    EXPECT_EQ(14, IconNumber);
    // The templates share one stored value with '|' between them, so a '|' inside a template would
    // read back as a border. The empty third template gives "||", the empty fifth the '|' at the
    // end.
    EXPECT_EQ("a b|<name>||" + std::string(399, 'x') + "|", store.RawValue("Strings"));
    EXPECT_EQ("14", store.RawValue("Icon"));

    Main("2\n2\nchanged\n6\n3\nc\nx\n");
    EXPECT_STREQ("<name>", FieldTemplates.ItemAt(1)) << "Cancel keeps the templates in force";
    EXPECT_EQ(14, IconNumber);
}

TEST_F(TerminalScreens, ChoicesOfIconsAndTextsAsTheDialogsCheckBoxes)
{
    Screen screen = Main("2\n7\n8\n9\n1250\no\nx\n");
    // The output keeps each drawing of the menu, so both states of the box are found: empty before
    // 7 is chosen, marked after.
    EXPECT_NE(std::string::npos, screen.shown.find("  7  [ ] Icon from each waypoint's symbol"));
    EXPECT_NE(std::string::npos, screen.shown.find("  7  [x] Icon from each waypoint's symbol"));
    EXPECT_NE(std::string::npos, screen.shown.find("  8  [x] Text as the device shows it"));
    EXPECT_NE(std::string::npos, screen.shown.find("Code page:               1250"));
    EXPECT_TRUE(IconBySymbol);
    EXPECT_TRUE(DeviceText);
    EXPECT_EQ(1250, DeviceCodePage);
    EXPECT_EQ("1", store.RawValue("IconBySymbol"));
    EXPECT_EQ("1250", store.RawValue("CodePage"));
}

TEST_F(TerminalScreens, IconCheck)
{
    // A number that is none of the icons is asked again, naming the range; 4 answers the second
    // question. Enter keeps the one shown.
    const struct {
        const char* typed;
        // The icon in force after OK. The value 4 also marks the inputs that are asked again, so
        // an input accepted at once must not expect 4.
        int32_t stored;
    } cases[] = {{"", 9}, {"0", 4}, {"19", 4}, {"12abc", 4}, {"4.5", 4}, {"abc", 4}, {"18", 18}, {"7", 7}};
    for (const auto& c : cases) {
        // Each case starts from icon 9 again; otherwise the number of the case before would be the
        // one kept.
        ResetSettingsToDefaults();
        const bool asked = c.stored == 4;
        // For "19" the answers are 2, 6, 19, 4, o, x; for "18" they are 2, 6, 18, o, x. Without
        // the extra 4, the o would be read as the answer to the repeated question.
        Screen screen = Main(std::string("2\n6\n") + c.typed + (asked ? "\n4" : "") + "\no\nx\n");
        EXPECT_EQ(c.stored, IconNumber) << "typed '" << c.typed << "'";
        EXPECT_EQ(asked, screen.shown.find("Icon numbers run from 1 to 18: \"" + std::string(c.typed) +
                                           "\" is none of them.") != std::string::npos)
            << c.typed;
    }
    // A stored 25 shows 1 at once; Cancel keeps 25, OK stores 1.
    IconNumber = 25;
    Screen cancelled = Main("2\nc\nx\n");
    EXPECT_NE(std::string::npos, cancelled.shown.find("Icon:                    1"));
    EXPECT_EQ(25, IconNumber);
    Main("2\no\nx\n");
    EXPECT_EQ(1, IconNumber);
}

TEST_F(TerminalScreens, EscapeGoesBackAndTheEndOfInputLeavesTheParametersOnly)
{
    // Esc (and Enter) at the parameters menu is Cancel; at the main menu it leaves.
    Screen escaped = Main("2\n1\nchanged\n\x1b\n\x1b\n");
    EXPECT_EQ(kMainLeft, escaped.result);
    EXPECT_STREQ("<type>", FieldTemplates.ItemAt(0)) << "nothing kept from a screen left with Esc";
    EXPECT_EQ(2u, Count(escaped.shown, "== Zendro Create =="));
    // Ctrl-D on the parameters screen ends its input, not the program: the main screen reads on.
    std::istringstream in("2\n");
    std::ostringstream out;
    TerminalIo io{in, out, false};
    // The stream stays at its end, so the main screen drawn for the second time finds no input
    // either and leaves.
    EXPECT_EQ(kMainLeft, RunMainScreen(io));
    EXPECT_EQ(2u, Count(out.str(), "== Zendro Create ==")) << "back on the main screen after Ctrl-D";
}

TEST_F(TerminalScreens, UseDefaultsReopensWithTheDefaults)
{
    // Both values differ from the defaults, so the checks below can tell a reset from settings
    // left alone.
    FieldTemplates.ReplaceAt(0, "mine");
    IconNumber = 4;
    Screen screen = Main("2\n1\ntyped\nd\nd\nd\nc\nx\n");
    // Four openings; the first is drawn again after its edit.
    EXPECT_EQ(5, Count(screen.shown, "Specify Sources of Data"));
    EXPECT_EQ(1, Count(screen.shown, "Category:                typed")) << "shown, then discarded by Use Defaults";
    EXPECT_STREQ("<type>", FieldTemplates.ItemAt(0)) << "the defaults stay in force after Cancel";
    EXPECT_EQ(9, IconNumber);
    // ValueCount gives -1 when there is no store at all, which is stricter than a store with 0
    // values.
    EXPECT_EQ(-1, store.ValueCount()) << "and reach the store only through OK";
}

TEST(IconArt, ColourDrawingUsesTheAnsiPalette)
{
    std::ostringstream out;
    DrawIconArt(out, 9, true, "");
    std::string art = out.str();
    EXPECT_EQ(8, std::count(art.begin(), art.end(), '\n')) << "two pixel rows per line";
    EXPECT_NE(std::string::npos, art.find("\x1b[93;")) << "yellow";
    // In ANSI codes 93 and 97 are bright yellow and bright white as foreground, 107 is bright
    // white as background, so one character carries two colours.
    EXPECT_NE(std::string::npos, art.find("\x1b[97;107m")) << "white on white";
    std::ostringstream none;
    // 19 is one past the last icon, and nothing at all is drawn for it, not even empty lines.
    DrawIconArt(none, 19, true, "");
    EXPECT_EQ("", none.str());
}
