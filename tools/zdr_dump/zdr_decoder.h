// Decodes a .zdr file and checks every structural rule of its layout.
// It never reads outside the bytes it is given, whatever they hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedPoint {
    int32_t block;
    int32_t cellX, cellY;
    int32_t mapX, mapY;  // absolute map units
    int32_t kind;
    int32_t icon;
    std::vector<std::string> lines;  // category, name, info 1, info 2, info 3
};

struct DecodedBlock {
    int32_t offset;
    int32_t kind, entryCount, minCellX, minCellY, endCellX, endCellY;
};

struct DecodedDatabase {
    std::string name;
    std::string infoName;
    std::string title;
    uint32_t created = 0, modified = 0;
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    int32_t recordCount = 0;
    std::vector<DecodedBlock> blocks;
    std::vector<DecodedPoint> points;
    // One line per broken rule: "rule-name: what is wrong". Empty for a sound file.
    std::vector<std::string> violations;
    // One line per doubtful value that breaks no rule of the layout: "rule-name: what".
    std::vector<std::string> warnings;
    // Too short for a database, or with neither a database's name nor its type: nothing above
    // is filled but a violation for the size.
    bool notADatabase = false;
};

DecodedDatabase DecodeDatabase(const uint8_t* bytes, size_t size);

// For people: the whole content as text, or as JSON.
std::string DescribeDatabase(const DecodedDatabase& database);
// linesInUtf8: the lines were read in a code page into UTF-8, and each character is given as one.
std::string DescribeDatabaseAsJson(const DecodedDatabase& database, bool linesInUtf8 = false);
// The points as a GPX 1.1 document in UTF-8 that converts back to the same points: one wpt each,
// with lat and lon in the digits that project back to its map units, the category as type, the
// name as name, the info lines as desc, cmt and src, and as sym a symbol that the built-in icon
// map gives the icon (none for icon 9). The texts read back byte for byte with the default
// reading (CDATA where they hold '&' or '<'). A line whose bytes are not valid UTF-8 is read as
// Windows-1252, but for a character cut short at its end, which is left out.
std::string DescribeDatabaseAsGpx(const DecodedDatabase& database);

// The position of a map unit in degrees, as the millionths of a degree that project back to it
// (the nearest of them to its exact inverse, within -90 to 90 or -180 to 180): six decimals,
// or (trimmed) without trailing zeros: "48.858222", "90".
std::string ExactDegrees(int32_t units, bool latitude, bool trimmed);
