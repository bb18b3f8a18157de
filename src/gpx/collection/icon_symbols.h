// Icons chosen by each waypoint's symbol (its sym child), through a table of "symbol = number"
// lines: the built-in one (icon_symbols.txt, built into the program) or the user's own.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gpx/scanner/markup_scanner.h"

// The built-in table's text.
extern const char kBuiltInIconSymbols[];

struct IconSymbolTable {
    std::unordered_map<std::string, int32_t> icons;        // by symbol in lower case
    std::vector<std::pair<std::string, int32_t>> entries;  // as written, in order
};

// Reads a table: one "symbol = number" line each (number 1 to 18), blank lines and lines
// beginning with '#' apart, after a UTF-8 byte-order mark if there is one. False when a line is
// bad or gives a symbol again: problems then holds the first kMostIconMapProblems of them, each
// "LINE: what" (lines from 1), a line's text quoted to kLongestQuotedLine bytes.
constexpr size_t kMostIconMapProblems = 10;
constexpr size_t kLongestQuotedLine = 80;
bool ReadIconSymbolTable(const std::string& text, IconSymbolTable& table, std::vector<std::string>& problems);
// The icon of a symbol (trimmed, compared without regard to ASCII case), or 0 for one not listed.
int32_t IconForSymbol(const IconSymbolTable& table, const std::string& symbol);
// A symbol's text as the device would show it: comments, processing instructions and markup left
// out, the text of CDATA sections as it stands, references decoded (into UTF-8, as the icon maps
// are written), each run of blanks one blank, trimmed.
std::string ShownSymbol(TextView text);
// The shown text of a waypoint's first sym child; empty for none.
std::string SymbolOfWaypoint(TextView innerText, TextIndexCache& cache);
