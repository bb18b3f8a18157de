/*
 * Turns a command line into a CommandOptions by way of one table, whose rows carry an option's
 * names, its help text and the function that stores its value. ParseCommandOptions finds the row
 * for an argument, settles where its value comes from and calls the row's function; OptionsHelp
 * prints the same rows, so a new row is parsed and documented at once. A row function that refuses
 * a value sets problem and returns false, which ends the parsing with the earlier options already
 * stored. Whether the options fit together is not checked here.
 */
#include "app/command_options.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>

#include "app/conversion_settings.h"
#include "gpx/collection/waypoint_collection.h"
#include "model/coordinates.h"

namespace {

using Options = CommandOptions;

// The comma-separated decimals of value, count of them, each read to 10^scale and within its
// limit; false for any other text.
bool ReadDecimals(const char* value, int count, const int scales[], const int64_t limits[], int32_t numbers[])
{
    const char* p = value;
    for (int k = 0; k < count; ++k) {
        const char* comma = std::strchr(p, ',');
        // A comma must be missing exactly at the last number: for a count of 4, "1,2,3" fails at
        // the third number and "1,2,3,4,5" at the fourth.
        if ((comma == nullptr) != (k == count - 1)) return false;
        const char* end = comma != nullptr ? comma : p + std::strlen(p);
        if (ReadScaledDecimal(p, end, scales[k], limits[k], &numbers[k]) != DecimalReading::kReadable) return false;
        // After the last number this lies past the terminating NUL, but the loop ends before p is
        // read again.
        p = end + 1;
    }
    return true;
}

// The index follows the order of the five templates: 0 Category, 1 Name, 2 to 4 the info lines.
// Any text is accepted, so the result is always true and a row can return it directly.
bool TakeTemplate(Options& options, int index, const char* value)
{
    // Tells an empty template from one not given: "--name=" sets the flag and stores an empty
    // text.
    options.templateGiven[index] = true;
    options.templates[index] = value;
    return true;
}

// A null valueName marks a switch, whose function gets a null value; the other functions get a
// text that may be empty but is not null. A shortName of 0 means no letter. The parameter shown is
// the option as the user wrote it, "-o" or "--output", for the problem text. The help lists the
// rows in this order, and a '\n' in a help text starts a new line there.
const std::vector<OptionRow> kRows = {
    {"output", 'o', "PATH",
     "the output file (one input) or an existing folder for them all;\n- writes the database to standard output",
     [](Options& o, const char* value, const std::string& shown, std::string& problem) {
         if (value[0] == '\0') {
             problem = shown + " needs a path, not an empty text";
             return false;
         }
         o.outputGiven = true;
         o.output = value;
         return true;
     }},
    {"title", 0, "TEXT", "the database's title, after \"Zendro-\" (else the output's file title)",
     [](Options& o, const char* value, const std::string&, std::string&) {
         o.title = value;
         // The assignment yields true, which is also the row's report of success; the switches
         // below use the same form.
         return o.titleGiven = true;
     }},
    {"points", 0, "KINDS", "which elements become points: wpt (the default), rtept, trkpt,\ncomma-separated",
     [](Options& o, const char* value, const std::string& shown, std::string& problem) {
         if (ReadPointKinds(value, &o.pointKinds)) return o.pointsGiven = true;
         problem = shown + " takes wpt, rtept and trkpt, comma-separated, not " + value;
         return false;
     }},
    {"every", 0, "N", "keep every Nth point of each route or track, and its last",
     [](Options& o, const char* value, const std::string& shown, std::string& problem) {
         if (ReadWholeNumber(value, 1, INT32_MAX, &o.selection.keepEvery)) return true;
         problem = shown + " takes a whole number from 1 on, not " + value;
         return false;
     }},
    {"spacing", 0, "METRES", "keep a route or track point only that far from the last one kept",
     [](Options& o, const char* value, const std::string& shown, std::string& problem) {
         // Millimetres at most, up to 2,147 km.
         int32_t millimetres = 0;
         // Scale 3 turns metres into whole millimetres: "12.5" is read as 12500 and stored below
         // as 12.5. Zero is refused, and so is a minus sign or a blank anywhere in the text,
         // whatever the number reader makes of them.
         const char* end = value + std::strlen(value);
         if (ReadScaledDecimal(value, end, 3, INT32_MAX, &millimetres) == DecimalReading::kReadable &&
             millimetres > 0 && std::strchr(value, '-') == nullptr && std::strchr(value, ' ') == nullptr) {
             o.selection.keepSpacing = millimetres / 1000.0;
             return true;
         }
         problem = shown + " takes a distance in metres above 0, not " + value;
         return false;
     }},
    {"within", 0, "S,W,N,E",
     "keep the points from latitude S to N and longitude W to E\n(degrees; W above E crosses the antimeridian)",
     [](Options& o, const char* value, const std::string& shown, std::string& problem) {
         static const int kScales[] = {6, 6, 6, 6};
         static const int64_t kLimits[] = {kLongestLatitude, kLongestLongitude, kLongestLatitude, kLongestLongitude};
         // Filled locally first, so that a value refused halfway leaves the selection as it was.
         int32_t numbers[4] = {};
         // Only south and north must be in order, and they may be equal. West may exceed east:
         // "-20,170,-10,-170" is stored in millionths of a degree as south -20000000, west
         // 170000000, north -10000000, east -170000000.
         if (ReadDecimals(value, 4, kScales, kLimits, numbers) && numbers[0] <= numbers[2]) {
             PointSelection& area = o.selection;
             area.within = true;
             area.south = numbers[0];
             area.west = numbers[1];
             area.north = numbers[2];
             area.east = numbers[3];
             // Name and value are joined by a blank even if they came with '=', so
             // "--within=1,2,3,4" is kept as "--within 1,2,3,4".
             area.withinShown = shown + " " + value;
             return true;
         }
         problem = shown + " takes SOUTH,WEST,NORTH,EAST in degrees, SOUTH not above NORTH, not " + value;
         return false;
     }},
    {"near", 0, "LAT,LON,KM", "keep the points at most KM kilometres from LAT,LON (great circle)",
     [](Options& o, const char* value, const std::string& shown, std::string& problem) {
         // Metres at most, up to 2,147,483 km.
         static const int kScales[] = {6, 6, 3};
         // The distance is typed in kilometres, and scale 3 makes it whole metres: "0.5" becomes
         // 500.
         static const int64_t kLimits[] = {kLongestLatitude, kLongestLongitude, INT32_MAX};
         int32_t numbers[3] = {};
         if (ReadDecimals(value, 3, kScales, kLimits, numbers) && numbers[2] > 0) {
             PointSelection& area = o.selection;
             area.nearby = true;
             area.nearLat = numbers[0];
             area.nearLon = numbers[1];
             area.nearMetres = numbers[2];
             area.nearShown = shown + " " + value;
             return true;
         }
         problem = shown + " takes LAT,LON,KM: degrees and a distance above 0 in kilometres, not " + value;
         return false;
     }},
    {"dedupe", 0, nullptr, "leave out a point whose position and texts repeat an earlier one's",
     [](Options& o, const char*, const std::string&, std::string&) { return o.selection.dedupe = true; }},
    {"merge", 0, nullptr, "all inputs into the one file --output names",
     [](Options& o, const char*, const std::string&, std::string&) { return o.merge = true; }},
    {"split", 0, nullptr, "points no one file holds into NAME-1.zdr, NAME-2.zdr, ...",
     [](Options& o, const char*, const std::string&, std::string&) { return o.split = true; }},
    {"category", 0, "TEXT", "the Category template for this run ('|' becomes a blank)",
     [](Options& o, const char* value, const std::string&, std::string&) { return TakeTemplate(o, 0, value); }},
    {"name", 0, "TEXT", "the Name template for this run",
     [](Options& o, const char* value, const std::string&, std::string&) { return TakeTemplate(o, 1, value); }},
    {"info1", 0, "TEXT", "the Additional Info Line 1 template for this run",
     [](Options& o, const char* value, const std::string&, std::string&) { return TakeTemplate(o, 2, value); }},
    {"info2", 0, "TEXT", "the Additional Info Line 2 template for this run",
     [](Options& o, const char* value, const std::string&, std::string&) { return TakeTemplate(o, 3, value); }},
    {"info3", 0, "TEXT", "the Additional Info Line 3 template for this run",
     [](Options& o, const char* value, const std::string&, std::string&) { return TakeTemplate(o, 4, value); }},
    {"icon", 0, "N", "the icon number for this run, 1 to 18",
     [](Options& o, const char* value, const std::string& shown, std::string& problem) {
         // A whole number: "4.9" is no icon number, rather than 4.
         if (ReadWholeNumber(value, kFirstIcon, kLastIcon, &o.icon)) return o.iconGiven = true;
         // The range is typed out here and in the help, not taken from kFirstIcon and kLastIcon,
         // so a change of those constants must be repeated in both texts.
         problem = shown + " takes a number from 1 to 18, not " + value;
         return false;
     }},
    {"save", 0, nullptr, "keep this run's templates and icon number for later runs",
     [](Options& o, const char*, const std::string&, std::string&) { return o.save = true; }},
    {"icon-by-sym", 0, nullptr, "each point's icon from its waypoint's <sym>, through the icon map",
     [](Options& o, const char*, const std::string&, std::string&) { return o.iconBySymbol = true; }},
    {"icon-map", 0, "FILE", "the icon map from FILE ('symbol = number' lines; implies --icon-by-sym)",
     [](Options& o, const char* value, const std::string&, std::string&) {
         o.iconMap = value;
         return o.iconBySymbol = true;
     }},
    {"list-icon-map", 0, nullptr, "show the icon map in use",
     [](Options& o, const char*, const std::string&, std::string&) { return o.listIconMap = true; }},
    {"device-text", 0, nullptr, "decode references and convert the texts to the device's code page",
     [](Options& o, const char*, const std::string&, std::string&) { return o.deviceText = true; }},
    {"codepage", 0, "N", "that code page (implies --device-text), Windows-1252 unless given",
     [](Options& o, const char* value, const std::string& shown, std::string& problem) {
         int32_t number = 0;
         // Its range is the converter's to tell ("no converter to code page 99999").
         if (!ReadWholeNumber(value, 1, INT32_MAX, &number)) {
             problem = shown + " takes a code page number, not " + value;
             return false;
         }
         // Kept as the number's own decimal text, not as the user typed it.
         o.codePage = std::to_string(number);
         return o.deviceText = true;
     }},
    {"threads", 0, "N", "read a long input with N threads, 1 to 64 (one per core, at most 16)",
     [](Options& o, const char* value, const std::string& shown, std::string& problem) {
         if (ReadWholeNumber(value, 1, 64, &o.threads)) return true;
         problem = shown + " takes a whole number from 1 to 64, not " + value;
         return false;
     }},
    {"dry-run", 'n', nullptr, "read and check everything, write nothing, ask nothing",
     [](Options& o, const char*, const std::string&, std::string&) { return o.dryRun = true; }},
    {"yes", 'y', nullptr, "replace an existing output file without asking",
     [](Options& o, const char*, const std::string&, std::string&) { return o.yes = true; }},
    {"quiet", 'q', nullptr, "tell failures only: no success message, no warnings",
     [](Options& o, const char*, const std::string&, std::string&) { return o.quiet = true; }},
    {"open", 0, nullptr, "hand each written file to the desktop's default program",
     [](Options& o, const char*, const std::string&, std::string&) { return o.open = true; }},
    {"help", 'h', nullptr, "show this help",
     [](Options& o, const char*, const std::string&, std::string&) { return o.help = true; }},
    {"version", 'V', nullptr, "show the version",
     [](Options& o, const char*, const std::string&, std::string&) { return o.version = true; }},
};

// Only the full name matches, so "--out" does not find "output". The pointer stays valid while the
// program runs, because the table is constant.
const OptionRow* RowNamed(const std::string& longName)
{
    for (const OptionRow& row : kRows) {
        if (longName == row.longName) return &row;
    }
    return nullptr;
}

const OptionRow* RowOfLetter(char letter)
{
    // The test for 0 keeps a NUL character in an argument from matching the first row without a
    // letter.
    for (const OptionRow& row : kRows) {
        if (row.shortName != 0 && row.shortName == letter) return &row;
    }
    return nullptr;
}

}  // namespace

const std::vector<OptionRow>& OptionTable() { return kRows; }

int32_t DefaultWalkThreads()
{
    // The library returns 0 when it cannot tell the number of cores, and then one thread is used.
    // Otherwise 8 cores give 8 threads and 32 give 16; only --threads asks for more.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int32_t>(std::min(cores, 16u));
}

// Reading starts at index 0, so the program's own name must not be among the arguments. Files are
// appended in their order and may stand between options. The text in problem has a meaning only
// when the result is false.
bool ParseCommandOptions(const std::vector<std::string>& arguments, CommandOptions& options, std::string& problem)
{
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" and an empty argument count as files. After "--" everything does, even a
        // second "--", because this test comes before the one for "--".
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            options.files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // The value of an option that takes one: after '=', the rest of a short bundle, or the next
        // argument.
        auto take = [&](const OptionRow& row, const char* attached, const std::string& shown) {
            if (row.valueName == nullptr) {
                // An empty text after '=' still counts as attached, so "--quiet=" is refused,
                // while "--title=" gives an empty title.
                if (attached != nullptr) {
                    problem = shown + " takes no value";
                    return false;
                }
                return row.apply(options, nullptr, shown, problem);
            }
            if (attached == nullptr) {
                if (i + 1 >= arguments.size()) {
                    problem = shown + " needs a value";
                    return false;
                }
                // Moves the outer loop's index too, so that the value is not read again as a file
                // or option. It is taken whatever it begins with: "-o -" and "--within
                // -20,170,-10,-170" work, but "--title --quiet" makes "--quiet" the title.
                attached = arguments[++i].c_str();
            }
            return row.apply(options, attached, shown, problem);
        };
        if (argument[1] == '-') {
            const size_t equals = argument.find('=');
            // The first '=' divides name from value: "--title=a=b" gives the name "title" and the
            // value "a=b".
            const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const OptionRow* row = RowNamed(name);
            if (row == nullptr) {
                problem = "unknown option --" + name;
                return false;
            }
            if (!take(*row, equals == std::string::npos ? nullptr : argument.c_str() + equals + 1, "--" + name))
                return false;
            continue;
        }
        // One dash may carry several letters: "-nqo out.zdr" applies n and q, then o with the next
        // argument, and "-oout.zdr" gives o the attached "out.zdr".
        for (size_t k = 1; k < argument.size(); ++k) {
            const OptionRow* row = RowOfLetter(argument[k]);
            if (row == nullptr) {
                problem = std::string("unknown option -") + argument[k];
                return false;
            }
            // Stays false for a switch, which would otherwise refuse the letters after it as a
            // value, and for a last letter, whose value must come from the next argument.
            const bool rest = row->valueName != nullptr && k + 1 < argument.size();
            if (!take(*row, rest ? argument.c_str() + k + 1 : nullptr, std::string("-") + argument[k])) return false;
            // What followed this letter was its value, so it must not be read as more letters.
            if (row->valueName != nullptr) break;
        }
    }
    return true;
}

std::string OptionsHelp()
{
    // "  -o, --output PATH    the output file ...": the help begins in one column, 23 characters in.
    constexpr size_t kHelpColumn = 23;
    std::string help;
    for (const OptionRow& row : kRows) {
        // Both beginnings are 8 characters long, which lines up the long names with and without a
        // letter.
        std::string head = row.shortName != 0 ? std::string("  -") + row.shortName + ", --" : std::string("      --");
        head += row.longName;
        if (row.valueName != nullptr) head += std::string(" ") + row.valueName;
        // At least two blanks follow the head. "  -o, --output PATH" has 19 characters and gets 4;
        // "      --within S,W,N,E" has 22, so its text starts one column late, at 24.
        head += head.size() + 1 < kHelpColumn ? std::string(kHelpColumn - head.size(), ' ') : std::string("  ");
        const std::string text = row.help;
        // With <= even an empty help text prints its head. The last piece ends at text.size(),
        // which puts at one beyond it and ends the loop.
        for (size_t at = 0, line = 0; at <= text.size(); ++line) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            help += (line == 0 ? head : std::string(kHelpColumn, ' ')) + text.substr(at, end - at) + "\n";
            at = end + 1;
        }
    }
    return help;
}
