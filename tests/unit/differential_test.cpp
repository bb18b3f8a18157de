// The fast collection and template filling against the literal ones of the test
// tree, on every corpus file and on generated inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gpx/scanner/byte_search.h"
#include "gpx/collection/waypoint_collection.h"
#include "gpx/scanner/point_spans.h"
#include "literal_gpx.h"
#include "platform/whole_file.h"
#include "own_context.h"
#include "test_support.h"

namespace {

struct Outcome {
    int result;
    std::string records;  // every record's bytes
    std::vector<std::string> missing;
    bool operator==(const Outcome& o) const
    {
        return result == o.result && records == o.records && missing == o.missing;
    }
};

Outcome Run(const char* text, bool literally, const std::vector<std::string>& templates)
{
    OwnContext own(templates, 7);
    Outcome outcome;
    outcome.result = literally ? literal::CollectWaypoints(text, {own.templates, 7, own.table, own.missing})
                               : own.Collect(text);
    outcome.records = own.RecordBytes();
    outcome.missing = own.MissingTagNames();
    return outcome;
}

void ExpectSameOutcome(const char* text, const std::vector<std::string>& templates, const std::string& what)
{
    Outcome slow = Run(text, true, templates);
    // The reader with its sixteen-byte searches, and with the portable ones they stand in for.
    const ByteSearches chosen = ByteSearchesInUse;
    for (bool portable : {false, true}) {
        UseByteSearches(portable ? ByteSearches::kPortable : chosen);
        Outcome fast = Run(text, false, templates);
        UseByteSearches(chosen);
        const std::string which = what + (portable ? " (portable searches)" : "");
        EXPECT_EQ(slow.result, fast.result) << which;
        EXPECT_EQ(slow.records.size(), fast.records.size()) << which;
        EXPECT_TRUE(slow.records == fast.records) << which;
        EXPECT_EQ(slow.missing, fast.missing) << which;
    }
}

const std::vector<std::string> kTemplateSets[] = {
    {},
    {"<sym>", "Name: <name> (<ele> m)", "<cmt><desc>", "<link>", "<time>|<type>"},
    {"<<name>", "<name> <name>", "< name>", "<>", "<extensions>"},
};

}  // namespace

TEST(Differential, EveryCorpusFile)
{
    std::string corpus = HostPath(ZENDRO_CORPUS_DIR);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().extension() != ".gpx") continue;
        std::string path = entry.path().string();
        FileFailure failure;
        char* text = ReadWholeFile(path.c_str(), nullptr, &failure);
        ASSERT_NE(nullptr, text) << path;
        for (const auto& templates : kTemplateSets) ExpectSameOutcome(text, templates, path);
        std::free(text);
        ++files;
    }
    EXPECT_GT(files, 0u) << "no corpus files in " << corpus;
}

// Random texts built from the pieces that matter to the rules.
TEST(Differential, GeneratedInputs)
{
    const char* pieces[] = {"<wpt lat='1.5' lon=\"-2\">", "</wpt>", "<wpt lon='3' lat='4'/>", "<wpt/>", "<gpx>",
                            "</gpx>", "<name>", "</name>", "<type>", "</type>", "<desc>", "</desc>", "<![CDATA[", "]]>",
                            "<?xml ?>", "<!-- c -->", "<a b=\"x>y\">", "</a>", "< name >", "</ name>", "|", "text", " ",
                            "\n", "<", ">", "/", "'", "\"", "=", ",", "<ele>12</ele>", "<sym>S</sym>", "<e/>", "</e>",
                            "\xC3\xA9", "&amp;", "<link><text>T</text></link>", "<rte>", "</rte>",
                            // End tags and sections where a nested search may start or stop off its parent's path.
                            "<a b=\"<![CDATA[\">", "<a b='</wpt>'>", "<a b='</gpx>'>", "</a<b>", "</wpt<x>",
                            "<name><![CDATA[</name>]]></name>", "<name><![CDATA[a<type>b]]></name>",
                            "<desc>x|y>z</desc>", "<?xml </a> ?>",
                            // Comments, instructions, declarations and names that end in '/'.
                            "<!--", "-->", "<!-- </wpt> -->", "<!---->", "<?", "?>", "<?app </name> ?>",
                            "<!DOCTYPE gpx", "<!DOCTYPE g [<!ENTITY e ']>'>]>", "[", "]", "<!", "<ele/>", "<metadata/>",
                            "<a/b>", "</a/b>", "<name/>", "<wpt lat='1' lon='2'/>"};
    std::mt19937 random(12345);
    std::uniform_int_distribution<size_t> pick(0, sizeof pieces / sizeof pieces[0] - 1);
    std::uniform_int_distribution<int> length(1, 40);
    for (int round = 0; round < 6000; ++round) {
        std::string text;
        for (int i = length(random); i > 0; --i) text += pieces[pick(random)];
        // Many inputs fail early; wrapping some in a well-formed waypoint reaches the template step.
        if (round % 3 == 0) text = "<gpx><wpt lat='1' lon='1'>" + text + "</wpt></gpx>";
        ExpectSameOutcome(text.c_str(), kTemplateSets[round % 3], text);
        if (HasFailure()) break;
    }
}

namespace {

// A document whose markup nests properly, with waypoints at every depth, children, sections and
// attributes that hold '>' and, inside waypoints, '<': what the one-pass search takes.
void AddPlainElement(std::mt19937& random, std::string& text, std::vector<std::string>& open, int depth)
{
    const char* names[] = {"gpx", "trk", "trkseg", "metadata", "extensions", "a", "rte"};
    const char* fillers[] = {" ",    "\n  ",       "text", "<!-- <wpt> </gpx> -->", "<?pi </a> ?>", "<![CDATA[<wpt>]]>",
                             "<e/>", "<e x='>'/>", "&amp;"};
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    for (size_t children = pick(5); children > 0; --children) {
        text += fillers[pick(std::size(fillers))];
        if (pick(3) == 0) {
            text += "<wpt lat='" + std::to_string(pick(90)) + ".5' lon='" + std::to_string(pick(180)) + "'>";
            const char* inside[] = {"<name>n</name>", "<desc><![CDATA[a</desc>b]]></desc>",
                                    "<sym>S</sym>",   "<link href='<x>'><text>t</text></link>",
                                    "<ele>1</ele>",   "<!-- </wpt> -->",
                                    "<name>",         "</name>",
                                    "<wpt>"};
            for (size_t k = pick(5); k > 0; --k) text += inside[pick(std::size(inside))];
            text += pick(2) == 0 ? "</wpt>" : "</wpt >";
            continue;
        }
        const std::string name = names[pick(std::size(names))];
        if (depth >= 6 || std::find(open.begin(), open.end(), name) != open.end()) continue;
        // Attributes with '>', and with '<' that the searches around pass or stop at.
        const char* attributes[] = {"",           " k=\"v>w\"",  " k='< </q> <!-- c -->'",
                                    " k='<?p?>'", " k='</gpx>'", " k='<!--'"};
        text += "<" + name + attributes[pick(3) == 0 ? pick(std::size(attributes)) : 0] + ">";
        open.push_back(name);
        AddPlainElement(random, text, open, depth + 1);
        open.pop_back();
        text += "</" + name + ">";
    }
}

}  // namespace

TEST(Differential, PlainDocuments)
{
    std::mt19937 random(4711);
    int plain = 0;
    static const char kWpt[] = "wpt";
    const TextView waypoints[] = {{kWpt, kWpt + 3}};
    for (int round = 0; round < 3000; ++round) {
        std::string text = "<?xml version='1.0'?>\n<gpx>";
        std::vector<std::string> open{"gpx"};
        AddPlainElement(random, text, open, 1);
        text += "</gpx>\n";
        ExpectSameOutcome(text.c_str(), kTemplateSets[round % 3], text);
        if (HasFailure()) break;
        TextIndexCache cache(text.data(), text.data() + text.size(), 1);
        std::vector<PointSpan> spans;
        plain += FindPointSpans(text.data(), text.data() + text.size(), waypoints, 1, 200, cache, spans);
    }
    EXPECT_GT(plain, 2000) << "most documents are what the one-pass search takes";
}

namespace {

// Everything a walk leaves in its context and failure, as text to compare.
std::string WalkOutcome(const std::string& text, int threads, int64_t leastChunk, const PointSelection& selection)
{
    OwnContext own({"<name>", "<desc>", "<sym>", "<ele> <nothing>", "<cmt>"}, 7);
    own.context.threads = threads;
    own.context.leastChunk = leastChunk;
    own.context.selection = selection;
    own.context.pointKinds = kWaypointElements | kTrackPointElements;
    WalkFailure failure;
    std::string outcome = std::to_string(own.Collect(text, &failure)) + " " +
                          std::to_string(static_cast<int>(failure.problem)) + " " +
                          std::to_string(failure.at != nullptr ? failure.at - text.data() : -1) + "\n";
    for (int kind = 0; kind < kPointKindCount; ++kind) {
        outcome += std::to_string(own.context.points[kind]) + "/" + std::to_string(own.context.outside[kind]) + " ";
    }
    outcome += "skipped " + std::to_string(own.context.skippedCount) + ":";
    for (const SkippedWaypoint& skipped : own.context.skipped)
        outcome += " " + std::to_string(skipped.at - text.data());
    for (int32_t k = 0; k < own.missing.Count(); ++k) {
        outcome += std::string("\n") + own.missing.ItemAt(k) + " " +
                   std::to_string(WaypointsLackingTag(own.context.filler.missing, k));
    }
    return outcome + "\n" + own.RecordBytes();
}

}  // namespace

// Cut into chunks at every size and joined, the search gives what it gives in one piece: points,
// counts, the points left out and skipped, missing tags and failures alike.
TEST(Differential, ChunksJoinAsOnePass)
{
    std::mt19937 random(2027);
    PointSelection area;
    area.within = true;
    area.south = 0;
    area.north = 45000000;
    area.west = 0;
    area.east = 90000000;
    std::vector<std::string> texts;
    for (int round = 0; round < 150; ++round) {
        std::string text = "<?xml version='1.0'?>\n<gpx><trk><trkseg>";
        std::vector<std::string> open{"gpx", "trk", "trkseg"};
        for (int part = 0; part < 6; ++part) AddPlainElement(random, text, open, 3);
        if (round % 5 == 0) text += "<wpt lat='x' lon='1'/><wpt lon='1'/><trkpt lat='1' lon='2'><ele>3</ele></trkpt>";
        text += "</trkseg></trk></gpx>\n";
        // Some are not plain in one place only: where a chunk ends, or inside one.
        if (round % 7 == 3) text.insert(text.size() / 2, "<!-- unfinished ");
        if (round % 11 == 5) text.insert(text.size() / 3, "<a><a></a></a>");
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        for (const PointSelection& selection : {PointSelection(), area}) {
            const std::string whole = WalkOutcome(text, 1, 1, selection);
            for (int threads : {2, 3, 8}) {
                for (int64_t least : {int64_t(16), int64_t(90), int64_t(700)}) {
                    EXPECT_EQ(whole, WalkOutcome(text, threads, least, selection))
                        << threads << " threads, chunks of " << least << " bytes at least: " << text;
                }
            }
            if (HasFailure()) return;
        }
    }
}

// A NUL ends the text only when padding follows it.
TEST(Differential, NulBytes)
{
    const char* pieces[] = {
        "<gpx>", "</gpx>", "<wpt lat='1' lon='2'><name>n</name></wpt>", nullptr /* a NUL */, " ", "\r\n", "\t", "x"};
    std::mt19937 random(99);
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        for (int i = std::uniform_int_distribution<int>(1, 12)(random); i > 0; --i) {
            size_t k = pick(random);
            bytes += pieces[k] != nullptr ? std::string(pieces[k]) : std::string(1, '\0');
        }
        OwnContext fast, slow;
        const char* end = EndOfFileText(bytes.data(), bytes.size(), nullptr);
        int fastResult = end != nullptr ? fast.Collect(bytes.data(), end) : 0;
        int slowResult = literal::CollectWaypointsFromFile(bytes, {slow.templates, 9, slow.table, slow.missing});
        EXPECT_EQ(slowResult, fastResult) << round;
        EXPECT_EQ(slow.table.recordCount, fast.table.recordCount) << round;
        if (HasFailure()) break;
    }
}

// Nesting deep and wide enough that the end-tag searches look names up instead of stepping
// through them: levels of distinct and repeated names, siblings with many end tags, waypoints at
// every depth, and random pieces dropped in.
TEST(Differential, DeepAndWideNesting)
{
    const char* noise[] = {"<![CDATA[</n3>]]>", "</ n2>", "<n1/>", "<a b='</n4>'>", "</n1", "<x>y</x>",
                           "<wpt lat='2' lon='3'><name>w</name></wpt>", "|", "<![CDATA[", "]]>",
                           // Sections that begin inside a start tag or a declaration and end past it.
                           "<a b='<![CDATA['>", "<a b='<!--'>", "<a b='<?'>", "-->", "?>", "<!DOCTYPE d '<!--'>",
                           "<n2 x='<![CDATA['>", "<!-- </n3> -->", "<?p </n5> ?>"};
    std::mt19937 random(777);
    for (int round = 0; round < 240; ++round) {
        int depth = std::uniform_int_distribution<int>(5, 300)(random);
        int siblings = std::uniform_int_distribution<int>(0, 30)(random);
        bool repeatNames = round % 4 == 3;
        std::string text = "<gpx>";
        for (int level = 0; level < depth; ++level) {
            std::string name = "n" + std::to_string(repeatNames ? level % 7 : level);
            if (level % 9 == 4) text += "<wpt lat='1' lon='" + std::to_string(level) + "'><name>d</name></wpt>";
            for (int s = 0; s < siblings && level % 3 == 0; ++s)
                text += "<s" + std::to_string(s) + ">v</s" + std::to_string(s) + ">";
            text += "<" + name + ">";
        }
        text += "<wpt lat='5' lon='6'><name>deepest</name><desc><![CDATA[c]]></desc></wpt>";
        for (int level = depth - 1; level >= 0; --level) {
            text += "</n" + std::to_string(repeatNames ? level % 7 : level) + ">";
        }
        text += "</gpx>";
        for (int k = round % 5; k > 0; --k) {
            size_t at = std::uniform_int_distribution<size_t>(0, text.size())(random);
            text.insert(at, noise[std::uniform_int_distribution<size_t>(0, std::size(noise) - 1)(random)]);
        }
        ExpectSameOutcome(text.c_str(), kTemplateSets[round % 3], "round " + std::to_string(round));
        if (HasFailure()) break;
    }
}

// Names that the end-tag searches remember alike ('a' and 'A'; "nab", "nbb" and "ncb") in random
// trees with runs of up to 40 siblings, so that searches pass over many end tags that look like
// theirs before they find their own, and some never do.
TEST(Differential, NamesRememberedAlike)
{
    const char* names[] = {"a", "A", "nab", "nbb", "ncb"};
    const char* noise[] = {"</A", "</nab<b>", "<![CDATA[</a>]]>", "<x y='</ncb>'>", "</ a>"};
    std::mt19937 random(4242);
    std::uniform_int_distribution<size_t> pickName(0, std::size(names) - 1);
    std::function<void(std::string&, int)> grow = [&](std::string& text, int depth) {
        int children = std::uniform_int_distribution<int>(0, depth == 0 ? 3 : 40)(random);
        for (int c = 0; c < children; ++c) {
            int kind = std::uniform_int_distribution<int>(0, 9)(random);
            if (kind == 0) {
                text += "<wpt lat='1' lon='" + std::to_string(c) + "'><name>" + names[pickName(random)] +
                        "</name></wpt>";
            } else if (kind == 1) {
                text += noise[std::uniform_int_distribution<size_t>(0, std::size(noise) - 1)(random)];
            } else {
                const char* name = names[pickName(random)];
                text += std::string("<") + name + ">";
                if (depth > 0 && kind > 6)
                    grow(text, depth - 1);
                else
                    text += "v";
                text += std::string("</") + name + ">";
            }
        }
    };
    for (int round = 0; round < 150; ++round) {
        std::string text = "<gpx>";
        grow(text, 4);
        text += "</gpx>";
        ExpectSameOutcome(text.c_str(), kTemplateSets[round % 3], "round " + std::to_string(round));
        if (HasFailure()) break;
    }
}

// Start tags whose attributes open sections that end further on, at every depth, so that searches
// start inside what the searches around them jumped over and their paths meet again later.
TEST(Differential, SectionsOpenedInsideStartTags)
{
    const char* openers[] = {"<![CDATA[", "<!--", "<?", "", "", "</n1>"};
    const char* closers[] = {"]]>", "-->", "?>", "]]>-->?>", "<x>v</x>", "<![CDATA[]]>"};
    std::mt19937 random(std::getenv("SEED") ? static_cast<uint32_t>(std::atoi(std::getenv("SEED"))) : 2024u);
    std::function<void(std::string&, int, int)> grow = [&](std::string& text, int depth, int level) {
        int children = std::uniform_int_distribution<int>(1, 3)(random);
        for (int c = 0; c < children; ++c) {
            std::string name = "n" + std::to_string(std::uniform_int_distribution<int>(1, 5)(random) + 5 * level);
            text += "<" + name + " a='" +
                    openers[std::uniform_int_distribution<size_t>(0, std::size(openers) - 1)(random)] + "'>";
            if (std::uniform_int_distribution<int>(0, 3)(random) == 0) {
                text += closers[std::uniform_int_distribution<size_t>(0, std::size(closers) - 1)(random)];
            }
            if (std::uniform_int_distribution<int>(0, 4)(random) == 0)
                text += "<wpt lat='1' lon='2'><name>w</name></wpt>";
            if (depth > 0)
                grow(text, depth - 1, level + 1);
            else
                text += "t";
            text += closers[std::uniform_int_distribution<size_t>(0, std::size(closers) - 1)(random)];
            text += "</" + name + ">";
        }
    };
    for (int round = 0; round < 1500; ++round) {
        std::string text = "<gpx>";
        grow(text, std::uniform_int_distribution<int>(1, 6)(random), 0);
        text += "</gpx>";
        ExpectSameOutcome(text.c_str(), kTemplateSets[round % 3], text);
        if (HasFailure()) break;
    }
}
