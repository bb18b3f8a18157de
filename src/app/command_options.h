// The options of both programs, as one table: each row names an option, the kind of value it
// takes, its help and what it fills in CommandOptions with its checks. Both programs parse their
// arguments from it, and the usage text is written from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpx/collection/conversion_context.h"
#include "gpx/templates/field_templates.h"

// What a command line asks for.
struct CommandOptions {
    std::vector<std::string> files;  // every argument that is no option, in order ("-": standard input)
    bool outputGiven = false;
    std::string output;  // --output
    bool titleGiven = false;
    std::string title;  // --title
    bool templateGiven[kTemplateCount] = {};
    std::string templates[kTemplateCount];  // --category, --name, --info1 .. --info3
    bool iconGiven = false;
    int32_t icon = 0;  // --icon, from 1 to 18
    bool iconBySymbol = false;
    std::string iconMap;  // --icon-map FILE, empty for the built-in map
    bool listIconMap = false;
    bool deviceText = false;
    std::string codePage;  // --codepage's digits, empty when not given
    bool pointsGiven = false;
    uint8_t pointKinds = kWaypointElements;  // PointKind bits
    PointSelection selection;                // --every, --spacing, --within, --near, --dedupe
    int32_t threads = 0;                     // --threads; 0: DefaultWalkThreads()
    bool merge = false, split = false;
    bool save = false, dryRun = false, yes = false, quiet = false, open = false;
    bool help = false, version = false;
};

// One row of the table.
struct OptionRow {
    const char* longName;   // "output", given as "--output"
    char shortName;         // 'o', given as "-o"; 0 for none
    const char* valueName;  // "PATH" for one that takes a value, null for a switch
    const char* help;       // its lines of the usage text; '\n' between lines
    // Puts what the option says into options (value null for a switch); false with the problem.
    // shown is the option as it was given ("-o" or "--output"), to name it in the problem.
    bool (*apply)(CommandOptions& options, const char* value, const std::string& shown, std::string& problem);
};

// Every option, in the order the usage text lists them.
const std::vector<OptionRow>& OptionTable();

// How many threads search a long input unless --threads says: one per core, at most 16.
int32_t DefaultWalkThreads();

// Reads the arguments (the program's name left out) into options, as getopt_long would: "--name=TEXT"
// or "--name TEXT", short options bundled ("-ny" is "-n -y", "-oPATH" is "-o PATH"), "--" ends the
// options and "-" alone is a file. False with the problem, in words for a usage error.
bool ParseCommandOptions(const std::vector<std::string>& arguments, CommandOptions& options, std::string& problem);

// The table as the usage text lists it: one "  -o, --output PATH  help" entry per option.
std::string OptionsHelp();
