#include "gpx/collection/icon_symbols.h"

#include "gpx/scanner/cdata_markers.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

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
    table = IconSymbolTable();
    problems.clear();
    // Where each symbol was given, to name both lines of one given twice.
    std::unordered_map<std::string, int32_t> givenOn;
    int32_t number = 0;
    bool bad = false;
    // A UTF-8 byte-order mark, as some editors on Windows write one, is no part of the first symbol.
    const size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    auto note = [&](const std::string& problem) {
        bad = true;
        if (problems.size() < kMostIconMapProblems) problems.push_back(std::to_string(number) + ": " + problem);
    };
    for (size_t at = start; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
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
        if (symbol.empty() || !digits || value < 1 || value > 18) {
            // Quoted short: a line of megabytes would swamp the message.
            note("not a 'symbol = number' line (number 1 to 18): " +
                 (content.size() > kLongestQuotedLine ? content.substr(0, kLongestQuotedLine) + "..." : content));
            continue;
        }
        const std::string key = Lowered(symbol);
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
    return found != table.icons.end() ? found->second : 0;
}

std::string SymbolOfWaypoint(TextView innerText, TextIndexCache& cache)
{
    ElementView child;
    const char* cursor = innerText.begin;
    while (ScanNextElement(cursor, innerText.end, child, cache) == kScanFound) {
        if (!child.elementName.EqualsLiteral("sym")) continue;
        std::string text(child.innerText.begin, child.innerText.end);
        StripCdataMarkers(text);
        return Trimmed(text);
    }
    return std::string();
}
