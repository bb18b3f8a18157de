/*
 * Parses argument lists and compares the options, or the exact usage problem, that come out. Parse
 * wraps the parser so that a test gets its success, its options and its problem text in one value.
 * The tests go from accepted spellings through refused values to the defaults and the units in
 * which parsed numbers are held.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_options.h"

namespace {

struct Parsed {
    bool ok;
    CommandOptions options;
    std::string problem;
};

// Starts from a fresh CommandOptions, so what a test sees comes from these arguments or the
// defaults, and nothing carries over from an earlier parse.
Parsed Parse(const std::vector<std::string>& arguments)
{
    Parsed parsed;
    parsed.ok = ParseCommandOptions(arguments, parsed.options, parsed.problem);
    return parsed;
}

}  // namespace

TEST(CommandOptions, FormsOfOptionsAndValues)
{
    // Bundles, values after '=' or in the next argument or the rest of a bundle, "--" and "-".
    Parsed p = Parse({"-ny", "-oout.zdr", "--name=<name> x", "--icon", "4", "a.gpx", "-", "--", "-q"});
    ASSERT_TRUE(p.ok) << p.problem;
    EXPECT_TRUE(p.options.dryRun);
    EXPECT_TRUE(p.options.yes);
    EXPECT_FALSE(p.options.quiet) << "after --, -q is a file";
    EXPECT_EQ("out.zdr", p.options.output);
    // Slot 1 of both arrays belongs to --name; the flag records that a text was given for it.
    EXPECT_TRUE(p.options.templateGiven[1]);
    EXPECT_EQ("<name> x", p.options.templates[1]);
    EXPECT_EQ(4, p.options.icon);
    // The "--" itself is dropped, while "-" before it and "-q" after it stay as files, in the
    // order given.
    EXPECT_EQ((std::vector<std::string>{"a.gpx", "-", "-q"}), p.options.files);
    // What implies what.
    p = Parse({"--icon-map", "m.txt", "--codepage=1250"});
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.options.iconBySymbol);
    EXPECT_TRUE(p.options.deviceText);
    EXPECT_EQ("1250", p.options.codePage);
}

// A problem names the option as typed, -o or --output, and for a bundle just the letter that
// failed: -nx accepts n and then reports -x.
TEST(CommandOptions, UsageProblems)
{
    const struct {
        std::vector<std::string> arguments;
        const char* problem;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"-nx"}, "unknown option -x"},
        {{"--merge=1"}, "--merge takes no value"},
        {{"--name"}, "--name needs a value"},
        {{"-o"}, "-o needs a value"},
        {{"-o", ""}, "-o needs a path, not an empty text"},
        {{"--output="}, "--output needs a path, not an empty text"},
        {{"--icon", "4.9"}, "--icon takes a number from 1 to 18, not 4.9"},
        {{"--icon=0"}, "--icon takes a number from 1 to 18, not 0"},
        {{"--points", "trk"}, "--points takes wpt, rtept and trkpt, comma-separated, not trk"},
        {{"--codepage", "x"}, "--codepage takes a code page number, not x"},
        {{"--every", "0"}, "--every takes a whole number from 1 on, not 0"},
        {{"--threads", "0"}, "--threads takes a whole number from 1 to 64, not 0"},
        {{"--threads=65"}, "--threads takes a whole number from 1 to 64, not 65"},
        {{"--spacing", "-5"}, "--spacing takes a distance in metres above 0, not -5"},
        {{"--within", "50,0,40,10"},
         "--within takes SOUTH,WEST,NORTH,EAST in degrees, SOUTH not above NORTH, not 50,0,40,10"},
        {{"--within", "40,0,50"},
         "--within takes SOUTH,WEST,NORTH,EAST in degrees, SOUTH not above NORTH, not 40,0,50"},
        {{"--within", "40,0,50,10,1"},
         "--within takes SOUTH,WEST,NORTH,EAST in degrees, SOUTH not above NORTH, not 40,0,50,10,1"},
        {{"--within", "40,0,91,10"},
         "--within takes SOUTH,WEST,NORTH,EAST in degrees, SOUTH not above NORTH, not 40,0,91,10"},
        {{"--near", "46,7"}, "--near takes LAT,LON,KM: degrees and a distance above 0 in kilometres, not 46,7"},
        {{"--near", "46,7,0"}, "--near takes LAT,LON,KM: degrees and a distance above 0 in kilometres, not 46,7,0"},
        {{"--near", "46,181,5"}, "--near takes LAT,LON,KM: degrees and a distance above 0 in kilometres, not 46,181,5"},
    };
    for (const auto& c : cases) {
        Parsed p = Parse(c.arguments);
        EXPECT_FALSE(p.ok) << c.problem;
        EXPECT_EQ(c.problem, p.problem);
    }
}

TEST(CommandOptions, ThreadsGivenOrOnePerCore)
{
    Parsed given = Parse({"--threads", "3"});
    ASSERT_TRUE(given.ok) << given.problem;
    EXPECT_EQ(3, given.options.threads);
    // 0 means that no count was given. The default for this machine stays within 1 to 16, though
    // the option itself takes up to 64.
    EXPECT_EQ(0, Parse({}).options.threads);
    EXPECT_GE(DefaultWalkThreads(), 1);
    EXPECT_LE(DefaultWalkThreads(), 16);
}

TEST(CommandOptions, AreasInDegreesAndKilometres)
{
    // Negative values are values, not options; WEST above EAST crosses the antimeridian.
    Parsed p = Parse({"--within", "-20.5,179,-10,-170", "--near=46.5,7.25,2.5", "--dedupe"});
    ASSERT_TRUE(p.ok) << p.problem;
    const PointSelection& s = p.options.selection;
    EXPECT_TRUE(s.within && s.nearby && s.dedupe);
    // Degrees are kept as whole millionths: -20.5 becomes -20500000. West stays greater than east
    // here, which is how an area across the antimeridian is told.
    EXPECT_EQ((std::vector<int32_t>{-20500000, 179000000, -10000000, -170000000}),
              (std::vector<int32_t>{s.south, s.west, s.north, s.east}));
    EXPECT_EQ(46500000, s.nearLat);
    EXPECT_EQ(7250000, s.nearLon);
    // Kilometres become whole metres, 2.5 to 2500.
    EXPECT_EQ(2500, s.nearMetres);
    // The text kept for messages is option, space, value, even where the value came after '=', as
    // it did for --near.
    EXPECT_EQ("--within -20.5,179,-10,-170", s.withinShown);
    EXPECT_EQ("--near 46.5,7.25,2.5", s.nearShown);
}
