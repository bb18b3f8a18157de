/*
 * Reads "symbol = number" lines into a table from symbol to icon, and takes the symbol out of a
 * waypoint's markup to look it up there. The table's keys are trimmed and lowered as they are
 * read, and IconForSymbol does the same to the symbol it is asked for; the two must stay alike, or
 * listed symbols are no longer found. SymbolOfWaypoint finds the sym child and has ShownSymbol
 * turn its markup into plain text, which is then the symbol to look up.
 */
#include "gpx/collection/icon_symbols.h"

#include <algorithm>
#include <cstring>

#include "support/text_utils.h"

namespace {

// The four blanks of XML; a no-break space, say, counts as part of a symbol.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A text of blanks alone comes out empty: the first loop takes begin to end, and the second has
// nothing left to do.
std::string Trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Bytes beyond ASCII stay as they are, so UTF-8 sequences remain whole, but "É" and "é" are two
// symbols.
std::string Lowered(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

bool ReadIconSymbolTable(const std::string& text, IconSymbolTable& table, std::vector<std::string>& problems)
{
    // Emptied first, so that nothing of an earlier read remains. After a bad line the table still
    // holds the good ones.
    table = IconSymbolTable();
    problems.clear();
    // Where each symbol was given, to name both lines of one given twice.
    std::unordered_map<std::string, int32_t> givenOn;
    // Counts every line, blank ones and comments too, so that it matches what an editor shows.
    int32_t number = 0;
    bool bad = false;
    // A UTF-8 byte-order mark, as some editors on Windows write one, is no part of the first symbol.
    const size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    auto note = [&](const std::string& problem) {
        // Set even when the list of problems is full, so the eleventh one still makes the read
        // fail.
        bad = true;
        if (problems.size() < kMostIconMapProblems) problems.push_back(std::to_string(number) + ": " + problem);
    };
    for (size_t at = start; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        // For a last line without a newline this lies beyond the text's size, which ends the loop.
        at = end + 1;
        ++number;
        const std::string content = Trimmed(line);
        if (content.empty() || content[0] == '#') continue;
        // The last '=' ends the symbol, which may hold commas and blanks ("Flag, Blue").
        const size_t equals = content.rfind('=');
        const std::string symbol = equals == std::string::npos ? std::string() : Trimmed(content.substr(0, equals));
        const std::string icon = equals == std::string::npos ? std::string() : Trimmed(content.substr(equals + 1));
        int32_t value = 0;
        bool digits = !icon.empty() && icon.size() <= 2;
        for (char c : icon) {
            digits = digits && c >= '0' && c <= '9';
            value = value * 10 + (c - '0');
        }
        // A line without '=' has an empty symbol and fails here too. "Flag = 07" gives 7; "Flag =
        // 0", "Flag = 19" and "Flag = 007" are refused.
        if (symbol.empty() || !digits || value < 1 || value > 18) {
            // Quoted short: a line of megabytes would swamp the message.
            note("not a 'symbol = number' line (number 1 to 18): " +
                 (content.size() > kLongestQuotedLine ? content.substr(0, kLongestQuotedLine) + "..." : content));
            continue;
        }
        const std::string key = Lowered(symbol);
        // The key is in lower case, so "FLAG" repeats "Flag". The first line given keeps its icon,
        // and later repeats all name that line.
        auto placed = givenOn.emplace(key, number);
        if (!placed.second) {
            note("the symbol '" +
                 (symbol.size() > kLongestQuotedLine ? symbol.substr(0, kLongestQuotedLine) + "..." : symbol) +
                 "' is given on line " + std::to_string(placed.first->second) + " already");
            continue;
        }
        table.icons[key] = value;
        table.entries.emplace_back(symbol, value);
    }
    return !bad;
}

int32_t IconForSymbol(const IconSymbolTable& table, const std::string& symbol)
{
    auto found = table.icons.find(Lowered(Trimmed(symbol)));
    // 0 cannot be a listed icon, as the table takes 1 to 18 only; MakeRecord then uses the run's
    // own icon number.
    return found != table.icons.end() ? found->second : 0;
}

std::string ShownSymbol(TextView text)
{
    std::string shown;
    bool blank = false;  // a run of blanks after some text: one blank, if text follows
    auto put = [&](const char* bytes, size_t length) {
        for (size_t k = 0; k < length; ++k) {
            if (IsSpace(bytes[k])) {
                // Blanks before any text are dropped here, and those at the end stay pending and
                // are never written. Since the flag outlives each call, " Flag,<!-- x --> Blue "
                // gives "Flag, Blue".
                blank = !shown.empty();
                continue;
            }
            if (blank) shown += ' ';
            blank = false;
            shown += bytes[k];
        }
    };
    auto starts = [&](const char* p, const char* prefix) {
        const size_t length = std::strlen(prefix);
        return static_cast<size_t>(text.end - p) >= length && std::memcmp(p, prefix, length) == 0;
    };
    // Where the text from p on first holds mark, or its end; and the end of that mark.
    auto find = [&](const char* p, const char* mark) {
        const size_t length = std::strlen(mark);
        for (; p + length <= text.end; ++p) {
            if (std::memcmp(p, mark, length) == 0) return p;
        }
        return text.end;
    };
    // A mark that never comes gives the text's end, so unclosed markup swallows the rest and the
    // loop stops.
    auto past = [&](const char* p, const char* mark) {
        const char* found = find(p, mark);
        return found == text.end ? found : found + std::strlen(mark);
    };
    for (const char* p = text.begin; p < text.end;) {
        // CDATA sections and comments come before the plain '<' case, since either may hold a '>'
        // that would end it too early.
        if (starts(p, "<![CDATA[")) {
            const char* close = find(p + 9, "]]>");
            put(p + 9, static_cast<size_t>(close - (p + 9)));
            p = past(p + 9, "]]>");
        } else if (starts(p, "<!--")) {
            p = past(p + 4, "-->");
        } else if (*p == '<') {
            p = past(p + 1, ">");  // a processing instruction, or markup of any other kind
        } else if (*p == '&') {
            // The search for ';' is bounded, so that a lone '&' does not scan the rest of a long
            // text.
            const char* semicolon = static_cast<const char*>(
                std::memchr(p, ';', std::min(kLongestXmlReference, static_cast<size_t>(text.end - p))));
            const char32_t character = semicolon != nullptr
                                           ? XmlReferenceCharacter(p + 1, static_cast<size_t>(semicolon - p - 1))
                                           : 0;
            // No reference after all: the '&' stands for itself, and reading goes on right behind
            // it.
            if (character == 0) {
                put(p++, 1);
                continue;
            }
            std::string encoded;
            AppendUtf8(encoded, character);
            // Through put as well, so that a blank written as a reference folds like any other.
            put(encoded.data(), encoded.size());
            p = semicolon + 1;
        } else {
            put(p++, 1);
        }
    }
    return shown;
}

std::string SymbolOfWaypoint(TextView innerText, TextIndexCache& cache)
{
    ElementView child;
    const char* cursor = innerText.begin;
    // Malformed markup ends the search just as the text's end does, with an empty symbol.
    while (ScanNextElement(cursor, innerText.end, child, cache) == kScanFound) {
        if (child.elementName.EqualsLiteral("sym")) return ShownSymbol(child.innerText);
    }
    return std::string();
}
