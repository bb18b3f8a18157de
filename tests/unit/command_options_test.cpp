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
    EXPECT_TRUE(p.options.templateGiven[1]);
    EXPECT_EQ("<name> x", p.options.templates[1]);
    EXPECT_EQ(4, p.options.icon);
    EXPECT_EQ((std::vector<std::string>{"a.gpx", "-", "-q"}), p.options.files);
    // What implies what.
    p = Parse({"--icon-map", "m.txt", "--codepage=1250"});
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.options.iconBySymbol);
    EXPECT_TRUE(p.options.deviceText);
    EXPECT_EQ("1250", p.options.codePage);
}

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
    };
    for (const auto& c : cases) {
        Parsed p = Parse(c.arguments);
        EXPECT_FALSE(p.ok) << c.problem;
        EXPECT_EQ(c.problem, p.problem);
    }
}
