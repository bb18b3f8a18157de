/*
 * Runs whole conversions on small files in a temporary folder and checks what they leave behind:
 * the decoded output, the boxes shown, the lines on standard error, the outcome record and the
 * stored input. Templates are not passed to a run but taken from shared conversion state, so a
 * test that needs its own sets them with ResetConversionState before it converts. Most
 * expectations on boxes differ between Windows and the terminal and are chosen at compile time.
 * The later tests swap the front end's reporter for ones that append to vectors at file level,
 * which have to be cleared before a run whose messages are compared.
 */
#include <gtest/gtest.h>

#include <cctype>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/conversion_run.h"
#include "app/conversion_settings.h"
#include "platform/platform.h"
#include "test_support.h"
#include "zdr_decoder.h"
#ifdef _WIN32
#include "ui/win32/box_messages.h"
#else
#include "ui/terminal/terminal_messages.h"
#endif

namespace {

// Both points carry name, type and desc, so the default templates find all their tags and no
// warning comes up; tests that expect exactly one box rely on that. Neither has cmt or sym, which
// the test of missing tags uses.
const char kTwoWaypoints[] =
    "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">\n"
    "  <wpt lat=\"48.858222\" lon=\"2.294481\"><name>Eiffel</name><type>Tower</type><desc>Paris</desc></wpt>\n"
    "  <wpt lat=\"48.8606\" lon=\"2.3376\"><name>Louvre</name><type>Museum</type><desc>Art</desc></wpt>\n"
    "</gpx>\n";

// The program's own forms of the messages, as its front end installs them at start-up, for as
// long as it lives; boxes recorded after it is made still show what those forms put in them.
class FrontEndMessages {
public:
    // The installed services are saved in the initializer, before the body replaces them; saved
    // any later, the destructor would put back the terminal's own forms. On Windows the body does
    // nothing and the destructor reinstalls what was there.
    FrontEndMessages() : replaced_(InstalledServices())
    {
#ifndef _WIN32
        InstallTerminalMessages();
#endif
    }
    ~FrontEndMessages() { InstallServices(replaced_); }
    FrontEndMessages(const FrontEndMessages&) = delete;
    FrontEndMessages& operator=(const FrontEndMessages&) = delete;

private:
    // Held by value, so that installing other services cannot change what is to be put back.
    const PlatformServices replaced_;
};

// The choices of a run as the program's front end makes them: its way of telling what happened.
ConversionChoices FrontEndChoices()
{
    ConversionChoices choices;
#ifdef _WIN32
    choices.reporter = &BoxReporter();
#else
    choices.reporter = &TerminalReporter();
#endif
    return choices;
}

// The front end's own forms of the boxes: Windows shows each with the icon of its kind, ends the
// question with its question mark, puts the counts of a warning under it and names a failed file
// in the text; the terminal's stand-ins print plain boxes on standard output, the others on
// standard error, and name the file as the caption.
#ifdef _WIN32
constexpr uint32_t kWrittenBox = kBoxInformation, kWarningBox = kBoxWarning, kFailureBox = kBoxError,
                   kQuestionBox = kBoxYesNo | kBoxQuestion;
// Added to the expected question texts, so that one comparison serves both front ends.
const std::string kQuestionMark = "?";
#else
constexpr uint32_t kWrittenBox = kBoxOk, kWarningBox = kBoxInformation, kFailureBox = kBoxInformation,
                   kQuestionBox = kBoxYesNo;
const std::string kQuestionMark;
#endif

// Whether a box tells a failed operation on the file at path, in the system's words.
bool TellsFailedFile(const RecordedBox& box, const std::string& path, const std::string& systemText = "")
{
#ifdef _WIN32
    // The path and the system's words are searched for rather than compared, because this box
    // holds more text around them. A caller that gives no system text has just the path, caption
    // and style checked.
    return box.caption == kProgramCaption && box.text.find(path) != std::string::npos &&
           box.text.find(systemText) != std::string::npos && box.style == kBoxError;
#else
    // Here the caption is the path and the text is nothing but the system's words, so both can be
    // compared whole; without a system text the caption alone decides.
    return box.caption == path && (systemText.empty() || box.text == systemText);
#endif
}

// One conversion as a run makes it, with its boxes recorded and its settings kept apart.
class ConversionRun : public ::testing::Test {
protected:
    // The conversion state outlives a single run, so each test starts by resetting it; otherwise
    // templates set by one test would shape the points of the next.
    void SetUp() override { ResetConversionState(); }

    // Returns the run's own result, which the tests read as nonzero when output was written and 0
    // when the run was refused, failed or declined.
    int Convert(const std::string& input, ConversionChoices choices = FrontEndChoices())
    {
        return ConvertFile(input, choices);
    }

    // Reads the fixture's recorder. A test that makes a BoxRecorder of its own has to look at that
    // one instead, since the boxes shown during its life go there.
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const RecordedBox& box : recorder.Boxes()) texts.push_back(box.text);
        return texts;
    }
    // Each box's first paragraph: what the message says, without what a box adds below it.
    std::vector<std::string> BoxHeads() const
    {
        std::vector<std::string> texts;
        // A text without a blank line makes find return npos, and substr then keeps all of it, so
        // plain one-paragraph boxes come through unchanged.
        for (const RecordedBox& box : recorder.Boxes()) texts.push_back(box.text.substr(0, box.text.find("\n\n")));
        return texts;
    }

    // Members are built in this order and destroyed in reverse, so the recorder goes away before
    // the messages it records, and the settings store and the folder outlast both.
    IsolatedSettingsStore store;
    TemporaryFolder folder;
    FrontEndMessages messages;  // before the recorder, which records what they show
    BoxRecorder recorder;
    FixedClock clock{2004, 1, 1, 12, 0, 0};
};

}  // namespace

TEST_F(ConversionRun, WritesTheFileAndSaysSo)
{
    std::string input = folder.PathOf("trip.2003.gpx");
    WriteFileBytes(input, kTwoWaypoints);
    EXPECT_NE(0, Convert(input));
    std::string output = folder.PathOf("trip.zdr");
    // An ASSERT, because the lines below index the first entry and would read past the end of an
    // empty list.
    ASSERT_EQ(1u, LastOutcome().written.size());
    EXPECT_EQ(output, LastOutcome().written[0].path);
    EXPECT_EQ(2, LastOutcome().written[0].points);
    ASSERT_EQ(1u, recorder.Boxes().size());
    EXPECT_EQ("Created File (" + output + " - 2 Points)", recorder.Boxes()[0].text);
    EXPECT_EQ("Zendro Create", recorder.Boxes()[0].caption);
    EXPECT_EQ(kWrittenBox, recorder.Boxes()[0].style);
    std::string bytes = ReadFileBytes(output);
    DecodedDatabase decoded = DecodeDatabase(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_TRUE(decoded.violations.empty());
    ASSERT_EQ(2u, decoded.points.size());
    // A decoded point has one line per template, in template order: type, name, desc, and two
    // empty templates that give empty lines.
    EXPECT_EQ((std::vector<std::string>{"Tower", "Eiffel", "Paris", "", ""}), decoded.points[0].lines);
    // The name is "Zendro-" and the output's file title. The title ends at the first '.', so the
    // 2003 of the input's name is in neither.
    EXPECT_EQ("Zendro-trip", decoded.name);
    EXPECT_EQ(input, StoredInput());
}

TEST_F(ConversionRun, MissingInputShowsTheSystemErrorOnlyAndStoresNothing)
{
    std::string input = folder.PathOf("absent.gpx");
    EXPECT_EQ(0, Convert(input));
    ASSERT_EQ(1u, recorder.Boxes().size());
    EXPECT_TRUE(TellsFailedFile(recorder.Boxes()[0], input)) << recorder.Boxes()[0].text;
    // An input that could not be read is not remembered. The empty file of the next test is read,
    // and so it is stored although it gives no points.
    EXPECT_EQ("", StoredInput());
}

TEST_F(ConversionRun, EmptyInputHasNoPoints)
{
    std::string input = folder.PathOf("empty.gpx");
    WriteFileBytes(input, "");
#ifndef _WIN32
    // The capture has to exist before the run, since the reason goes to standard error while the
    // run is still working.
    StandardErrorCapture captured;
#endif
    EXPECT_EQ(0, Convert(input));
#ifndef _WIN32
    EXPECT_EQ(input + ": the file is empty\n", captured.Text());
#endif
#ifdef _WIN32
    // The reason as the box's second paragraph, as the terminal's line says it.
    EXPECT_EQ((std::vector<std::string>{"No points processed from file: " + input + "\n\nThe file is empty"}),
              BoxTexts());
#else
    EXPECT_EQ((std::vector<std::string>{"No points processed from file: " + input}), BoxTexts());
#endif
    EXPECT_EQ(input, StoredInput());
    EXPECT_FALSE(FileExists(folder.PathOf("empty.zdr")));
}

TEST_F(ConversionRun, FailuresOfTheCollectionAreReportedWithTheirReasonAndTheInputRemembered)
{
    std::string deep, closing;  // 257 levels of distinct names, each start tag 6 bytes long
    // Each round appends a start tag but puts its end tag in front of the others, so that the
    // names close in reverse order. The longest name, "n256>", takes five characters and its
    // terminator, which fits the eight bytes.
    for (int i = 1; i <= 256; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "n%03d>", i);
        deep += std::string("<") + name;
        closing = std::string("</") + name + closing;
    }
    // The inner <x/> is level 257. The start tags before it fill 256 x 6 = 1536 columns, while the
    // expected column is 255 x 6 + 1 = 1531: the position reported is the start of <n256>, the
    // element that holds it.
    deep += "<x/>" + closing;
    // Lines and columns count from 1. In the second case \r\n ends one line, and column 10 is the
    // opening quote of lat; in the third, column 15 is the bare 1 after "lat=". The contents with
    // NUL bytes are given an explicit length, because a string made from a plain literal would
    // stop at the first NUL: the one after </gpx> stands at 5 + 22 + 6 + 1 = 34.
    const struct {
        std::string content;
        const char* message;
        int line, column;  // 0: a reason about the whole file
        const char* reason;
    } cases[] = {
        {"<gpx>\n  <metadata>\n</gpx>", "Unable to process file: ", 2, 3, "<metadata> has no end tag </metadata>"},
        {"<gpx>\r\n<wpt lat=\"1 lon='2'/></gpx>", "Unable to process file: ", 2, 10,
         "the value of lat has no closing quote"},
        {"<gpx><wpt lat=1/></gpx>", "Unable to process file: ", 1, 15, "the value of lat is not in quotes"},
        {"<gpx/>\n<wpt lat='1' lon='1'", "Unable to process file: ", 2, 1, "the start tag <wpt never ends"},
        {"<gpx>x</gpx", "Unable to process file: ", 1, 7, "the end tag </gpx never ends"},
        {"<?xml version='1.0'?>\n<!-- open\n<gpx/>", "Unable to process file: ", 2, 1, "the comment never ends"},
        {"<gpx><![CDATA[x</gpx>", "Unable to process file: ", 1, 6, "the CDATA section never ends"},
        {"<?xml <gpx/>", "Unable to process file: ", 1, 1, "the processing instruction never ends"},
        {"<!DOCTYPE gpx [\n<gpx/>", "Unable to process file: ", 1, 1, "the document type declaration never ends"},
        {deep, "Unable to process file: ", 1, 1531, "nesting deeper than 256 levels"},
        {std::string("<gpx><wpt lat='1' lon='1'/></gpx>\0<wpt lat='2' lon='2'/>", 55), "Unable to process file: ", 1,
         34, "a NUL byte inside the text"},
        {std::string("\xFF\xFE<\0g\0p\0x\0/\0>\0", 14), "Unable to process file: ", 1, 1,
         "the file is UTF-16LE; save it as UTF-8"},
        {"<gpx><trk><trkpt lat='1' lon='1'/></trk><rte/><rte><rtept lat='1' lon='1'/></rte></gpx>",
         "No points processed from file: ", 0, 0,
         "no wpt elements; it holds 2 rte with 1 rtept and 1 trk with 1 trkpt"},
        {"<gpx><metadata/></gpx>", "No points processed from file: ", 0, 0,
         "no wpt elements; it holds no rte or trk elements either"},
        {"plain text", "No points processed from file: ", 0, 0, "no wpt elements; it holds no elements at all"},
    };
    for (const auto& c : cases) {
        // A recorder for this case alone, so that the count of one box below does not include
        // those of earlier cases.
        BoxRecorder fresh;
        std::string input = folder.PathOf("bad.gpx");
        WriteFileBytes(input, c.content);
#ifndef _WIN32
        StandardErrorCapture captured;
#endif
#ifdef _WIN32
        // Route and track points instead of waypoints: Windows asks whether to take them.
        const bool offered = std::string(c.reason).find("1 rtept") != std::string::npos;
        // The answer has to be queued before the run, which asks in the middle of its work. No
        // keeps the case a refusal, so the checks after it hold for all cases alike.
        if (offered) fresh.QueueAnswer(kAnswerNo);
#endif
        EXPECT_EQ(0, Convert(input)) << c.reason;
#ifdef _WIN32
        // The box carries the position as its second paragraph.
        std::string expected = c.message + input;
        if (offered) {
            // The question takes the place of the message, so the expected text is replaced, not
            // extended. The route count is 2 because the empty <rte/> counts as well.
            expected = input +
                       " has no waypoints but 2 routes with 1 route point and 1 track with 1 track point.\n\n"
                       "Convert the route and track points?";
        } else if (c.line > 0) {
            expected += "\n\nLine " + std::to_string(c.line) + ", column " + std::to_string(c.column) + ": " + c.reason;
        } else {
            // A reason about the whole file stands alone, as a sentence.
            expected += "\n\n" +
                        std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c.reason[0])))) +
                        std::string(c.reason).substr(1);
        }
#else
        // The terminal prints it under the message, as compilers do.
        std::string where = c.line > 0 ? ":" + std::to_string(c.line) + ":" + std::to_string(c.column) : "";
        // The first case gives the path, then ":2:3: " and the reason; a reason about the whole
        // file follows the path directly, with no position.
        EXPECT_EQ(input + where + ": " + c.reason + "\n", captured.Text());
        std::string expected = c.message + input;
#endif
        ASSERT_EQ(1u, fresh.Boxes().size()) << c.reason;
        EXPECT_EQ(expected, fresh.Boxes()[0].text);
#ifdef _WIN32
        EXPECT_EQ(offered ? kQuestionBox : kFailureBox, fresh.Boxes()[0].style);
#else
        EXPECT_EQ(kFailureBox, fresh.Boxes()[0].style);
#endif
        // All these inputs could be read, so they are remembered even though the run refused them
        // and wrote nothing.
        EXPECT_EQ(input, StoredInput());
        EXPECT_FALSE(FileExists(folder.PathOf("bad.zdr")));
    }
}

TEST_F(ConversionRun, NulPaddingAtTheEndIsNoText)
{
    std::string input = folder.PathOf("padded.gpx");
    // The length of 7 is given because the padding itself starts with a NUL. NULs and white space
    // with no text after them are ignored, while the NUL followed by another wpt in the test above
    // is refused.
    WriteFileBytes(input, std::string(kTwoWaypoints) + std::string("\0\0 \r\n\t\0", 7));
    EXPECT_NE(0, Convert(input));
    EXPECT_EQ("Created File (" + folder.PathOf("padded.zdr") + " - 2 Points)", recorder.Boxes().at(0).text);
}

TEST_F(ConversionRun, MissingTagsAreReportedAndTheRunGoesOn)
{
    // cmt stands in two templates but is reported once. Neither tag occurs in the input, so the
    // lines they would fill stay without that text, and the points are written all the same.
    ResetConversionState({"<cmt>", "<name>", "<sym><cmt>", "", ""});
    std::string input = folder.PathOf("trip.gpx");
    WriteFileBytes(input, kTwoWaypoints);
    EXPECT_NE(0, Convert(input));
    EXPECT_EQ((std::vector<std::string>{"Tag(s) Not Found: cmt,sym",
                                        "Created File (" + folder.PathOf("trip.zdr") + " - 2 Points)"}),
              BoxHeads());
    // The warning is the first box and the success the second, because tags are found missing
    // while points are collected, before anything is written.
    EXPECT_EQ(kWarningBox, recorder.Boxes()[0].style);
#ifdef _WIN32
    // The counts the terminal shows under the message, in the box.
    EXPECT_EQ("Tag(s) Not Found: cmt,sym\n\nIn " + input + ":\ncmt: 2 of 2 waypoints\nsym: 2 of 2 waypoints",
              recorder.Boxes()[0].text);
#endif
}

TEST_F(ConversionRun, OverwriteQuestion)
{
    std::string input = folder.PathOf("trip.gpx");
    std::string output = folder.PathOf("trip.zdr");
    WriteFileBytes(input, kTwoWaypoints);
    for (int answer : {kAnswerNo, kAnswerYes}) {
        BoxRecorder fresh;
        fresh.QueueAnswer(answer);
        // Put back in each round, so that both answers start from the same file with content in
        // it; an empty one would be replaced without the question.
        WriteFileBytes(output, "old");
        int result = Convert(input);
        // An ASSERT for at least one box, since the next lines read the first; how many there are
        // depends on the answer and is checked in each branch.
        ASSERT_LE(1u, fresh.Boxes().size());
        EXPECT_EQ("Overwrite existing file: " + output + kQuestionMark, fresh.Boxes()[0].text);
        EXPECT_EQ(kQuestionBox, fresh.Boxes()[0].style);
        if (answer == kAnswerNo) {
            EXPECT_EQ(0, result);
            EXPECT_EQ(1u, fresh.Boxes().size()) << "No ends the run without another word";
            EXPECT_EQ("old", ReadFileBytes(output));
        } else {
            EXPECT_NE(0, result);
            EXPECT_EQ(2u, fresh.Boxes().size());
            // The output was replaced as a whole: 1413 bytes is the size of the file for these two
            // points.
            EXPECT_EQ(1413u, ReadFileBytes(output).size());
        }
    }
}

TEST_F(ConversionRun, EmptyOutputFileIsReplacedWithoutAQuestion)
{
    std::string input = folder.PathOf("trip.gpx");
    WriteFileBytes(input, kTwoWaypoints);
    // No answer is queued, and the one box expected is the success message: an output file of zero
    // bytes counts as nothing to lose.
    WriteFileBytes(folder.PathOf("trip.zdr"), "");
    EXPECT_NE(0, Convert(input));
    ASSERT_EQ(1u, recorder.Boxes().size());
    EXPECT_EQ(0u, recorder.Boxes()[0].text.find("Created File ("));
}

TEST_F(ConversionRun, WriteFailureShowsTheSystemErrorAndNoSuccess)
{
    std::string input = folder.PathOf("trip.gpx");
    WriteFileBytes(input, kTwoWaypoints);
    std::string output = folder.PathOf("trip.zdr");
    MakeFolder(output);  // a folder where the file should go cannot be replaced
    EXPECT_EQ(0, Convert(input));
    ASSERT_EQ(1u, recorder.Boxes().size());
    EXPECT_TRUE(TellsFailedFile(recorder.Boxes()[0], output)) << recorder.Boxes()[0].text;
    // The input and the folder are all that is left, so the failed write leaves no partial or
    // temporary file beside them.
    EXPECT_EQ((std::vector<std::string>{"trip.gpx", "trip.zdr"}), FolderEntries(folder.Path()));
    EXPECT_TRUE(std::filesystem::is_directory(output));
}

TEST_F(ConversionRun, PercentSInThePathStaysText)
{
    // The %s stands in the folder and in the file name. Were a path used as a printf format, each
    // %s would be taken as a request for an argument, and the message would not show the path as
    // it is.
    std::string sub = folder.PathOf("a%sb%s");
    MakeFolder(sub);
    std::string input = sub + kPathSeparator + "x%s.gpx";
    WriteFileBytes(input, kTwoWaypoints);
    EXPECT_NE(0, Convert(input));
    ASSERT_EQ(1u, recorder.Boxes().size());
    EXPECT_EQ("Created File (" + sub + kPathSeparator + "x%s.zdr - 2 Points)", recorder.Boxes()[0].text);
}

TEST_F(ConversionRun, InputWithoutAFolderWritesIntoTheCurrentOne)
{
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    WriteFileBytes("trip.gpx", kTwoWaypoints);
    int result = Convert("trip.gpx");
    // The current folder belongs to the whole process, so it is put back before any assertion can
    // end the test early; tests that follow would otherwise run inside a folder that is about to
    // be removed.
    std::filesystem::current_path(previous);
    EXPECT_NE(0, result);
    ASSERT_EQ(1u, LastOutcome().written.size());
    // The output path is built from the input as given, so it has no folder either; the check
    // below uses the full path to show where the file landed.
    EXPECT_EQ("trip.zdr", LastOutcome().written[0].path);
    EXPECT_TRUE(FileExists(folder.PathOf("trip.zdr")));
}

TEST_F(ConversionRun, PointsTooFarApartAreRefusedBeforeTheOutputIsTouched)
{
    std::string input = folder.PathOf("world.gpx");
    std::string output = folder.PathOf("world.zdr");
    WriteFileBytes(input, "<gpx><wpt lat='0' lon='-180'><name>W</name></wpt><wpt lat='0' lon='180'/></gpx>");
    WriteFileBytes(output, "old");
#ifdef _WIN32
    // Windows asks instead, in the user's terms; a No ends the run there.
    recorder.QueueAnswer(kAnswerOk);
    // Answers are used in the order in which boxes come up: the Ok closes the warning about
    // missing tags, and this No declines the question that follows.
    recorder.QueueAnswer(kAnswerNo);
    const std::string refusal = "The points of " + input +
                                " are too far apart for one database: they spread over "
                                "30,641 km, one database covers 8,388 km.";
    const uint32_t style = kQuestionBox;
#else
    const std::string refusal = "Points too far apart for one file: " + input +
                                " (they span 30,641,778 map units; one file holds 8,388,606; --split writes several)";
    const uint32_t style = kFailureBox;
#endif
    EXPECT_EQ(0, Convert(input));
    // Tags are listed in the order in which they were first missed. The first point has a name but
    // no type or desc, and the second also lacks the name, which therefore comes last.
    EXPECT_EQ((std::vector<std::string>{"Tag(s) Not Found: type,desc,name", refusal}), BoxHeads());
    EXPECT_EQ(style, recorder.Boxes()[1].style);
    // The spread is judged before the output is opened or asked about, so the old content stays
    // and no overwrite question appears among the boxes.
    EXPECT_EQ("old", ReadFileBytes(output));
    EXPECT_EQ(input, StoredInput());
}

TEST_F(ConversionRun, TooManyPointsAreRefused)
{
    // Literal templates make every entry 410 bytes, two to a block: 131067 points need 65534 blocks.
    std::string n(79, 'n');
    // None of these texts holds a tag, so no warning about missing tags comes first and the
    // refusal is the single box.
    ResetConversionState({std::string(63, 'c'), n, n, n, n});
    std::string text = "<gpx>";
    // With two entries to a block, 131066 points would fill exactly the 65,533 blocks that one
    // file holds; one more point needs another block and tips the table over.
    for (int i = 0; i < 131067; ++i) text += "<wpt lat='1' lon='1'/>";
    text += "</gpx>";
    std::string input = folder.PathOf("many.gpx");
    WriteFileBytes(input, text);
#ifdef _WIN32
    recorder.QueueAnswer(kAnswerNo);
    const std::string refusal = input +
                                " has more points than one database holds.\n\nWrite 2 files (many-1.zdr, many-2.zdr)?";
#else
    const std::string refusal = "Too many points for one file: " + input +
                                " (their entries fill 65,534 blocks; one file holds 65,533; --split writes several)";
#endif
    EXPECT_EQ(0, Convert(input));
    EXPECT_EQ((std::vector<std::string>{refusal}), BoxTexts());
    EXPECT_FALSE(FileExists(folder.PathOf("many.zdr")));
}

TEST(ConversionPaths, OutputPathFor)
{
    // The title ends at the first '.' after the last separator, so a dot in a folder's name, as in
    // /home/u.v, cuts nothing. A name that is all extension keeps an empty title, and one without
    // a dot just gains .zdr. On Windows a drive without a separator is dropped together with the
    // folder part: D:trip.gpx gives trip.zdr.
    const struct {
        const char* input;
        const char* output;
    } cases[] = {
        {"trip.gpx", "trip.zdr"},
        {"trip.2003.gpx", "trip.zdr"},
#ifdef _WIN32
        {"D:\\gps\\trip.2003.gpx", "D:\\gps\\trip.zdr"},
        {"D:trip.gpx", "trip.zdr"},
        {"D:\\gps\\.gpx", "D:\\gps\\.zdr"},
        {"D:\\gps\\noext", "D:\\gps\\noext.zdr"},
#else
        {"/gps/trip.2003.gpx", "/gps/trip.zdr"},
        {"/gps/.gpx", "/gps/.zdr"},
        {"/gps/noext", "/gps/noext.zdr"},
        {"/home/u.v/trip.gpx", "/home/u.v/trip.zdr"},
#endif
    };
    for (const auto& c : cases) EXPECT_STREQ(c.output, OutputPathFor(TextString(c.input)).Text()) << c.input;
}

TEST(ConversionPaths, NamesGpxFile)
{
    // The text has to end in .gpx, in upper or lower case. A closing quote or a space after it is
    // enough to fail, and a dot in a folder's name does not count. Both kinds of path are tried on
    // both platforms, as the test looks at the ending alone.
    const struct {
        const char* commandLine;
        bool gpx;
    } cases[] = {{"D:\\gps\\trip.gpx", true},
                 {"/gps/trip.gpx", true},
                 {"D:\\gps\\trip.GPX", true},
                 {"/gps/TRIP.Gpx", true},
                 {"/gps/trip.gpx.zdr", false},
                 {"/gps/trip.gpxx", false},
                 {"\"D:\\gps\\trip.gpx\"", false},
                 {"D:\\gps\\trip.gpx ", false},
                 {"", false},
                 {"D:\\gps.data\\trip", false},
                 {"a b.gpx", true},
                 {".gpx", true}};
    for (const auto& c : cases) EXPECT_EQ(c.gpx, NamesGpxFile(c.commandLine)) << c.commandLine;
}

TEST_F(ConversionRun, FilesTooLargeToReadAreNamedAndNeverReplacedUnasked)
{
    // Sparse files beyond the 32-bit sizes, so they cannot be read whole; from 4 GiB on, the low
    // 32 bits of the size would make one look small (4 GiB + 5: five bytes) or empty (4 GiB).
    const uint64_t kFourGiB = 4294967296ULL;
    const uint64_t sizes[] = {3000000000ULL, kFourGiB + 5, kFourGiB};
    for (uint64_t bytes : sizes) {
        // Adds the size to any failure message inside this round, since the checks are the same
        // for all three sizes.
        SCOPED_TRACE(bytes);
        BoxRecorder boxes;
        std::string input = folder.PathOf("huge.gpx");
        WriteFileBytes(input, "<wpt lat='1' lon='2'/>");
        // Resizing keeps the waypoint at the start and extends the file with zeros, so a reader
        // that took a shortened size for the real one would not fail in the way expected here.
        std::filesystem::resize_file(input, bytes);
        EXPECT_EQ(0, Convert(input));
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_TRUE(TellsFailedFile(boxes.Boxes()[0], input, SystemErrorText(FileTooLargeError()).Text()))
            << boxes.Boxes()[0].text;
        // As with an absent input, a file that could not be read is not remembered.
        EXPECT_NE(input, StoredInput());

        // The second half of the round turns to the output side, with a recorder of its own that
        // takes the boxes from here on.
        BoxRecorder fresh;
        fresh.QueueAnswer(kAnswerNo);
        std::string gpx = folder.PathOf("trip.gpx");
        WriteFileBytes(gpx, kTwoWaypoints);
        std::string output = folder.PathOf("trip.zdr");
        WriteFileBytes(output, "");
        // A file of exactly 4 GiB has 0 in the low 32 bits of its size. Taken for empty, it would
        // be replaced without a question, so the question and the unchanged size below show that
        // the full size is looked at.
        std::filesystem::resize_file(output, bytes);
        EXPECT_EQ(0, Convert(gpx));
        ASSERT_EQ(1u, fresh.Boxes().size());
        EXPECT_EQ("Overwrite existing file: " + output + kQuestionMark, fresh.Boxes()[0].text);
        EXPECT_EQ(bytes, std::filesystem::file_size(output));
        // Removed so that the next round starts without them and the large file does not outlive
        // its use.
        std::filesystem::remove(output);
        std::filesystem::remove(gpx);
    }
}

TEST_F(ConversionRun, RouteAndTrackPointsBecomePointsAsAsked)
{
    std::string input = folder.PathOf("mixed.gpx");
    WriteFileBytes(input,
                   "<gpx><wpt lat='1' lon='1'><name>W</name></wpt>"
                   "<rte><name>R</name><rtept lat='2' lon='2'><name>R1</name></rtept><rtept lat='3' "
                   "lon='3'><name>R2</name></rtept></rte>"
                   "<trk><trkseg><trkpt lat='4' lon='4'><name>T1</name></trkpt></trkseg></trk></gpx>");
    ResetConversionState({"", "<name>", "", "", ""});
    const struct {
        uint8_t kinds;
        std::vector<std::string> names;
    } cases[] = {
        {kWaypointElements, {"W"}},
        {kRoutePointElements, {"R1", "R2"}},
        {kTrackPointElements | kRoutePointElements, {"R1", "R2", "T1"}},
        {kWaypointElements | kRoutePointElements | kTrackPointElements, {"W", "R1", "R2", "T1"}},
    };
    for (const auto& c : cases) {
        ConversionChoices choices = FrontEndChoices();
        choices.pointKinds = c.kinds;
        // All rounds write the same mixed.zdr, so from the second on there is a file in the way;
        // without this the run would stop to ask.
        choices.replaceWithoutAsking = true;
        ASSERT_NE(0, Convert(input, choices));
        std::string bytes = ReadFileBytes(folder.PathOf("mixed.zdr"));
        DecodedDatabase decoded = DecodeDatabase(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        std::vector<std::string> names;
        for (const DecodedPoint& point : decoded.points) names.push_back(point.lines[1]);
        EXPECT_EQ(c.names, names) << int(c.kinds);
    }
}

TEST_F(ConversionRun, SplitWritesNumberedFilesOrNoneAtAll)
{
    // Twenty-eight characters of title: the database names keep their numbers, cut before them.
    const std::string title = "around-the-world-in-28-chars";
    std::string input = folder.PathOf(title + ".gpx");
    WriteFileBytes(input,
                   "<gpx><wpt lat='0' lon='-180'><name>W</name></wpt><wpt lat='0' lon='180'><name>E</name></wpt>"
                   "<wpt lat='1' lon='-179.5'><name>W2</name></wpt></gpx>");
    // With <name> as the single template and a name on each point, there is no missing-tag box,
    // and the success message can be compared as the whole list.
    ResetConversionState({"", "<name>", "", "", ""});
    ConversionChoices choices = FrontEndChoices();
    choices.split = true;
    ASSERT_NE(0, Convert(input, choices));
    const std::string first = folder.PathOf(title + "-1.zdr"), second = folder.PathOf(title + "-2.zdr");
    EXPECT_EQ((std::vector<std::string>{"Created 2 Files (" + first + " - 2 Points, " + second + " - 1 Points)"}),
              BoxTexts());
    ASSERT_EQ(2u, LastOutcome().written.size());
    EXPECT_EQ(first, LastOutcome().written[0].path);
    EXPECT_EQ(2, LastOutcome().written[0].points);
    EXPECT_EQ(second, LastOutcome().written[1].path);
    // "Zendro-" takes 7 characters and "-1" takes 2; the 28 of the title are cut to 20, which
    // makes 29, so the number survives whole. The points are grouped by place and not by input
    // order: W2 is third in the input but joins W, while E at the other end of the longitudes gets
    // a file of its own.
    const struct {
        std::string path, name;
        std::vector<std::string> points;
    } files[] = {{first, "Zendro-around-the-world-in--1", {"W", "W2"}},
                 {second, "Zendro-around-the-world-in--2", {"E"}}};
    for (const auto& file : files) {
        std::string bytes = ReadFileBytes(file.path);
        DecodedDatabase decoded = DecodeDatabase(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_TRUE(decoded.violations.empty()) << file.path;
        EXPECT_EQ(file.name, decoded.name);
        std::vector<std::string> names;
        for (const DecodedPoint& point : decoded.points) names.push_back(point.lines[1]);
        EXPECT_EQ(file.points, names);
    }
    // Every output is asked about before the first is written: one No, and none is.
    WriteFileBytes(second, "old");
    {
        BoxRecorder fresh;
        // The Yes is for the first output and the No for the second. The success box of the
        // earlier run is in the fixture's recorder, so the two questions are all that this one
        // holds.
        fresh.QueueAnswer(kAnswerYes);
        fresh.QueueAnswer(kAnswerNo);
        const std::string before = ReadFileBytes(first);
        EXPECT_EQ(0, Convert(input, choices));
        ASSERT_EQ(2u, fresh.Boxes().size());
        EXPECT_EQ("Overwrite existing file: " + first + kQuestionMark, fresh.Boxes()[0].text);
        EXPECT_EQ("Overwrite existing file: " + second + kQuestionMark, fresh.Boxes()[1].text);
        EXPECT_EQ(before, ReadFileBytes(first));
        EXPECT_EQ("old", ReadFileBytes(second));
    }
}

TEST_F(ConversionRun, MergeWritesEveryInputsPointsInOrderOrNothing)
{
    const std::string a = folder.PathOf("a.gpx"), b = folder.PathOf("b.gpx"), bad = folder.PathOf("bad.gpx");
    const std::string output = folder.PathOf("all.zdr");
    WriteFileBytes(a,
                   "<gpx><wpt lat='1' lon='1'><name>A1</name></wpt><wpt lat='1' "
                   "lon='2'><name>A2</name><type>t</type></wpt></gpx>");
    WriteFileBytes(b, "<gpx><wpt lat='2' lon='1'><name>B1</name></wpt></gpx>");
    WriteFileBytes(bad, "<gpx><rte><name>No points</name></rte></gpx>");
    // In the first input A1 lacks a type while A2 has one, and in the second B1 lacks it. The tag
    // is therefore reported once for each input, not once for each point or for the whole merge.
    ResetConversionState({"<type>", "<name>", "", "", ""});
    ConversionChoices choices = FrontEndChoices();
    choices.outputPath = output.c_str();
    EXPECT_NE(0, ConvertFiles({a, b}, choices));
    // Each input's own messages, and one for the file.
    EXPECT_EQ((std::vector<std::string>{"Tag(s) Not Found: type", "Tag(s) Not Found: type",
                                        "Created File (" + output + " - 3 Points)"}),
              BoxHeads());
    std::string bytes = ReadFileBytes(output);
    DecodedDatabase decoded = DecodeDatabase(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ("Zendro-all", decoded.name);
    std::vector<std::string> names;
    for (const DecodedPoint& point : decoded.points) names.push_back(point.lines[1]);
    EXPECT_EQ((std::vector<std::string>{"A1", "A2", "B1"}), names);
    // Of several inputs, the last one is remembered.
    EXPECT_EQ(b, StoredInput());

    // An input that gives nothing leaves the merged file unwritten, and the old one in place.
    WriteFileBytes(output, "old");
    // With the question switched off, the old content below can survive only because the run was
    // refused, not because an answer was missing.
    choices.replaceWithoutAsking = true;
    {
#ifndef _WIN32
        StandardErrorCapture quiet;  // the refusal's detail line
#endif
        EXPECT_EQ(0, ConvertFiles({a, bad}, choices));
    }
    EXPECT_EQ("old", ReadFileBytes(output));
    // Neither may an input be the output.
    ConversionChoices same = choices;
    // The permission to replace is still set in this copy, and yet the run is refused: writing the
    // merged points would destroy one of the inputs it reads.
    same.outputPath = b.c_str();
    EXPECT_EQ(0, ConvertFiles({a, b}, same));
    EXPECT_EQ(std::string("<gpx><wpt lat='2' lon='1'><name>B1</name></wpt></gpx>"), ReadFileBytes(b));
}

TEST(ConversionPaths, NumberedOutputPath)
{
    // The number goes in front of the first '.' of the file name, so my.trip.zdr becomes
    // my-2.trip.zdr, and at the end of a name without a dot. Dots in the folder part are passed
    // over.
    const struct {
        const char* path;
        int32_t number;
        const char* numbered;
    } cases[] = {
        {"trip.zdr", 1, "trip-1.zdr"},
        {"trip", 12, "trip-12"},
        {"my.trip.zdr", 2, "my-2.trip.zdr"},  // the file title ends at the first '.'
#ifdef _WIN32
        {"D:\\a.b\\trip.zdr", 3, "D:\\a.b\\trip-3.zdr"},
#else
        {"/a.b/trip.zdr", 3, "/a.b/trip-3.zdr"},
#endif
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.numbered, NumberedOutputPath(TextString(c.path), c.number).Text()) << c.path;
}

namespace {

// The hook below takes nothing but the values and their count, so its counter and the services it
// forwards to have to live outside it.
int settingsStores = 0;
// Points at a local of the test that counts, so it is valid just while that test runs; the
// counting hook has to be uninstalled before then.
const PlatformServices* storesReplaced = nullptr;
// Counts the call and passes it on with its result, so settings are still stored and StoredInput
// can be checked as usual.
bool CountedStore(const SettingValue* values, int count)
{
    ++settingsStores;
    return storesReplaced->storeSettings(values, count);
}

}  // namespace

TEST_F(ConversionRun, AMergeStoresItsLastInputOnceAndOnlyWhenItWrote)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        paths.push_back(folder.PathOf("in" + std::to_string(i) + ".gpx"));
        WriteFileBytes(paths.back(),
                       "<gpx><wpt lat='1' lon='1'><type>t</type><name>n</name><desc>d</desc></wpt></gpx>");
    }
    const std::string output = folder.PathOf("all.zdr"), bad = folder.PathOf("bad.gpx");
    WriteFileBytes(bad, "<gpx>");
    const PlatformServices replaced = InstalledServices();
    // Set before the counting services are installed, since the first store would otherwise go
    // through a null pointer.
    storesReplaced = &replaced;
    PlatformServices counting = replaced;
    counting.storeSettings = CountedStore;
    InstallServices(counting);
    ConversionChoices choices = FrontEndChoices();
    choices.outputPath = output.c_str();
    settingsStores = 0;
    // Results go into locals and are compared after the services are put back, so a failed
    // comparison cannot leave the counting hook installed.
    const int merged = ConvertFiles(paths, choices);
    const int storesOfTheMerge = settingsStores;
    // The refused input comes last, after five that succeed, so a run that stored its inputs one
    // by one would have stored five times by then.
    paths.push_back(bad);
    settingsStores = 0;
    {
#ifndef _WIN32
        StandardErrorCapture quiet;
#endif
        EXPECT_EQ(0, ConvertFiles(paths, choices));
    }
    const int storesOfTheFailure = settingsStores;
    InstallServices(replaced);
    EXPECT_NE(0, merged);
    EXPECT_EQ(1, storesOfTheMerge);
    // This is checked after the failed merge as well, so that run has not replaced the stored
    // input. A single refused conversion does remember its input; a refused merge does not.
    EXPECT_EQ(paths[4], StoredInput());
    EXPECT_EQ(0, storesOfTheFailure);
}

namespace {

// What a run told, in order: each warning and refusal as "text", a refusal's reason after " | ".
std::vector<std::string> told;
// The lambdas capture nothing and write to the vector above, so a test clears it before a run it
// compares. Texts are copied into strings, which keeps them readable after the run. Reports of
// other kinds are dropped, and a question that needs an answer always gets a Yes.
const RunReporter kRecordingReporter = {
    [](const RunReport& report) {
        if (report.kind == RunReport::kWarning || report.kind == RunReport::kWritten) told.push_back(report.text);
        if (report.kind == RunReport::kRefusal) told.push_back(std::string(report.text) + " | " + report.reason);
    },
    [](const char*, int) -> int { return kAnswerYes; }};

}  // namespace

TEST_F(ConversionRun, TheRunSaysWhatTheSelectionLeftOutAndRefusesAFileWithNoneInside)
{
    const std::string hike = folder.PathOf("hike.gpx"), again = folder.PathOf("again.gpx");
    const std::string output = folder.PathOf("out.zdr");
    WriteFileBytes(hike,
                   "<gpx><wpt lat='46' lon='7'><name>Hut</name></wpt><wpt lat='46' lon='7'><name>Hut</name></wpt>"
                   "<wpt lat='10' lon='7'><name>Far</name></wpt>"
                   "<trk><trkseg><trkpt lat='46' lon='7'/><trkpt lat='46.001' lon='7'/><trkpt lat='46.002' lon='7'/>"
                   "<trkpt lat='46.003' lon='7'/><trkpt lat='20' lon='7'/></trkseg></trk></gpx>");
    WriteFileBytes(again, "<gpx><wpt lat='46' lon='7'><name>Hut</name></wpt></gpx>");
    ResetConversionState({"", "<name>", "", "", ""});
    ConversionChoices choices;
    choices.reporter = &kRecordingReporter;
    choices.outputPath = output.c_str();
    // Two kinds are taken, and what was left out is told for each on its own, waypoints before
    // track points.
    choices.pointKinds = kWaypointElements | kTrackPointElements;
    choices.selection.within = true;
    // The bounds are in millionths of a degree: latitude 40 to 50 and longitude 0 to 10. That
    // leaves out Far at latitude 10 and the track point at latitude 20.
    choices.selection.south = 40000000, choices.selection.west = 0;
    choices.selection.north = 50000000, choices.selection.east = 10000000;
    // Messages repeat this text as it stands. The second run below moves the bounds and leaves the
    // text alone, so its expectation still shows the first area.
    choices.selection.withinShown = "--within 40,0,50,10";
    // Four track points are left once the one outside is gone. Every second one keeps 46 and
    // 46.002, and the last, 46.003, is kept as well, so just 46.001 is thinned out.
    choices.selection.keepEvery = 2;
    choices.selection.dedupe = true;
    told.clear();
    // The track's last point inside (46.003) is its last one kept.
    ASSERT_NE(0, ConvertFiles({hike, again}, choices));
    // The steps run in the order told: area, duplicates, thinning, with each "of" count taken from
    // what the step before left, as 3 waypoints become 2. One Hut and three track points make the
    // 4 points written. The Hut of the second input repeats the first input's, so that input adds
    // nothing, yet the merge is not refused for it.
    EXPECT_EQ((std::vector<std::string>{
                  "Outside the Area: 1 of 3 waypoints (--within 40,0,50,10)",
                  "Duplicates Left Out: 1 of 2 waypoints (--dedupe)",
                  "Outside the Area: 1 of 5 track points (--within 40,0,50,10)",
                  "Thinned Out: 1 of 4 track points (--every 2)",
                  "Tag(s) Not Found: name",  // the track points have none
                  // An input whose every point repeats an earlier input's still gives its points.
                  "Duplicates Left Out: 1 of 1 waypoints (--dedupe)",
                  "Created File (" + output + " - 4 Points)",
              }),
              told);
    // None inside: no points, and why.
    choices.selection.south = -10000000, choices.selection.north = 0;
    told.clear();
    EXPECT_EQ(0, ConvertFiles({again}, choices));
    EXPECT_EQ((std::vector<std::string>{"Outside the Area: 1 of 1 waypoints (--within 40,0,50,10)",
                                        "No points processed from file: " + again +
                                            " | every point with a readable position lies outside the area "
                                            "(--within 40,0,50,10)"}),
              told);
}

namespace {

// The offers a run made, and the answer it gets to each.
std::vector<std::string> offers;
// Read by the hook at the moment it is asked, so a test sets it before the run.
bool offerAnswer = false;
// Reports and plain questions are handled as in the recording reporter, which is defined earlier
// in the file and so is initialized first. The last hook is what lets a run offer a way on; it
// keeps the question and gives the answer the test has set.
const RunReporter kOfferingReporter = {kRecordingReporter.report, kRecordingReporter.ask, nullptr,
                                       [](const char* question) {
                                           offers.push_back(question);
                                           return offerAnswer;
                                       }};

}  // namespace

TEST_F(ConversionRun, AFileTheRulesRefuseIsOfferedAWayOnWhereTheFrontEndAsks)
{
    const std::string world = folder.PathOf("world.gpx"), hike = folder.PathOf("hike.gpx");
    WriteFileBytes(world,
                   "<gpx><wpt lat='0' lon='-180'><name>W</name></wpt><wpt lat='0' lon='180'><name>E</name></wpt>"
                   "<wpt lat='1' lon='-179.5'><name>W2</name></wpt></gpx>");
    WriteFileBytes(hike,
                   "<gpx><trk><name>Hike</name><trkseg><trkpt lat='46' lon='7'/><trkpt lat='46.1' lon='7'/>"
                   "</trkseg></trk><trk><trkseg><trkpt lat='46.2' lon='7'/></trkseg></trk></gpx>");
    ResetConversionState({"", "<name>", "", "", ""});
    const std::string split = "The points of " + world +
                              " are too far apart for one database: they spread over 30,641 km, one database "
                              "covers 8,388 km.\n\nWrite 2 files (world-1.zdr, world-2.zdr)?";
    const std::string tracks = hike +
                               " has no waypoints but 2 tracks with 3 track points.\n\nConvert the track points?";
    // The same input is tried with a Yes and with a No, so the offered text has to be the same
    // while the files written differ. In the dry run the answer would be Yes, which shows that the
    // empty list of offers comes from the dry run itself.
    const struct {
        std::string input;
        bool answer, dryRun;
        std::vector<std::string> offered, written;
    } cases[] = {
        {world, true, false, {split}, {folder.PathOf("world-1.zdr"), folder.PathOf("world-2.zdr")}},
        {hike, true, false, {tracks}, {folder.PathOf("hike.zdr")}},
        // A No ends the run with nothing written and nothing more told; a dry run asks nothing.
        {world, false, false, {split}, {}},
        {hike, false, false, {tracks}, {}},
        {hike, true, true, {}, {}},
    };
    for (const auto& c : cases) {
        // Clears what an earlier round wrote; removing a file that is not there does no harm, so
        // the first round needs no special case.
        std::filesystem::remove(folder.PathOf("world-1.zdr"));
        std::filesystem::remove(folder.PathOf("hike.zdr"));
        ConversionChoices choices;
        choices.reporter = &kOfferingReporter;
        choices.dryRun = c.dryRun;
        offers.clear();
        told.clear();
        offerAnswer = c.answer;
        const int converted = ConvertFiles({c.input}, choices);
        EXPECT_EQ(c.offered, offers) << c.input;
        std::vector<std::string> written;
        for (const WrittenFile& file : LastOutcome().written) written.push_back(file.path);
        EXPECT_EQ(c.written, written) << c.input << c.answer;
        // The result is nonzero exactly when something was written, in the dry run as well, where
        // the input is refused for want of waypoints.
        EXPECT_EQ(!c.written.empty(), converted != 0);
        if (!c.answer) {
            // The message after << is evaluated just when the check fails, and then told has at
            // least one entry, so reading told[0] is in range.
            EXPECT_TRUE(told.empty()) << told[0];
        }
        if (c.dryRun) {
            // Where nothing is offered, the usual refusal is told instead, with its reason about
            // missing wpt elements.
            EXPECT_NE(std::string::npos, told.back().find("no wpt elements")) << told.back();
        }
    }
    // The track points taken are named as track points in what follows.
    offerAnswer = true;
    // The dry run of the last round left its refusal here; without this, told[0] below would be
    // that text.
    told.clear();
    ResetConversionState({"", "<name>", "", "", ""});
    ConversionChoices choices;
    choices.reporter = &kOfferingReporter;
    ASSERT_NE(0, ConvertFiles({hike}, choices));
    // The points have no name of their own, and the name of the track around them, Hike, is not
    // taken for theirs.
    EXPECT_EQ("Tag(s) Not Found: name", told[0]);
    std::string bytes = ReadFileBytes(folder.PathOf("hike.zdr"));
    // One point of the second track joins the two of the first, so both tracks end up in one file.
    EXPECT_EQ(3u, DecodeDatabase(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).points.size());
}

TEST_F(ConversionRun, TheTitleIsGivenOrTheOutputsAndNoFieldCutsACharacter)
{
    // The file title ends at the first '.', in the output's name and the database's.
    const std::string input = folder.PathOf("2024.05.01.gpx");
    WriteFileBytes(input, kTwoWaypoints);
    ResetConversionState({"", "<name>", "", "", ""});
    ConversionChoices choices;
    choices.reporter = &kRecordingReporter;
    ASSERT_NE(0, Convert(input, choices));
    std::string bytes = ReadFileBytes(folder.PathOf("2024.zdr"));
    EXPECT_EQ("Zendro-2024", DecodeDatabase(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).name);

    // Twelve three-byte characters: each field keeps the whole ones that fit it.
    std::string east;
    // The character takes three bytes in UTF-8, so the title is 36 bytes long and a cut at an
    // arbitrary byte would mostly fall inside a character.
    for (int k = 0; k < 12; ++k) east += "\xe6\x9d\xb1";
    // The first count characters, as 3 x count bytes.
    auto times = [&](int count) { return east.substr(0, 3 * static_cast<size_t>(count)); };
    choices.title = east.c_str();
    // The run above has already written 2024.zdr, and the same input leads to the same output.
    choices.replaceWithoutAsking = true;
    ASSERT_NE(0, Convert(input, choices));
    bytes = ReadFileBytes(folder.PathOf("2024.zdr"));
    DecodedDatabase decoded = DecodeDatabase(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_TRUE(decoded.violations.empty());
    // Eight characters make 7 + 24 = 31 bytes, and a ninth would make 34. The other two fields are
    // shorter: the info name keeps 7 + 21 = 28 bytes, and the title by itself keeps 9.
    EXPECT_EQ("Zendro-" + times(8), decoded.name);
    EXPECT_EQ("Zendro-" + times(7), decoded.infoName);
    EXPECT_EQ(times(3), decoded.title);

    // A split numbers it, cut before the number where a character ends.
    const std::string world = folder.PathOf("world.gpx");
    WriteFileBytes(world, "<gpx><wpt lat='0' lon='-180'/><wpt lat='0' lon='180'/></gpx>");
    // The given title stays set, so both parts carry it in their database names, while their file
    // names still come from the input.
    choices.split = true;
    ASSERT_NE(0, Convert(world, choices));
    for (int part = 1; part <= 2; ++part) {
        bytes = ReadFileBytes(folder.PathOf("world-" + std::to_string(part) + ".zdr"));
        decoded = DecodeDatabase(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_TRUE(decoded.violations.empty());
        // Six characters and the number make 7 + 18 + 2 = 27 bytes. A seventh would make 30, more
        // than the 29 that the numbered names in the split test above come to, so the cut falls
        // before it and the number stays whole.
        EXPECT_EQ("Zendro-" + times(6) + "-" + std::to_string(part), decoded.name);
    }
}
