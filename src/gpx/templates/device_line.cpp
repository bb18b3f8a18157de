#include "gpx/templates/device_line.h"

#include <algorithm>
#include <cstring>

#include "support/text_utils.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The pieces as one stream of bytes.
struct PieceReader {
    const TextView* pieces;
    size_t count;
    size_t piece = 0;
    const char* at = nullptr;

    PieceReader(const TextView* p, size_t n) : pieces(p), count(n)
    {
        if (count > 0) at = pieces[0].begin;
        Settle();
    }
    void Settle()
    {
        while (piece < count && at == pieces[piece].end) {
            ++piece;
            at = piece < count ? pieces[piece].begin : nullptr;
        }
    }
    bool Done() const { return piece >= count; }
    char Next()
    {
        char c = *at++;
        Settle();
        return c;
    }
    // Up to n bytes from here on, without moving: what a reference needs to be told.
    size_t Peek(char* into, size_t n) const
    {
        size_t got = 0;
        size_t p = piece;
        const char* from = at;
        while (got < n && p < count) {
            size_t take = static_cast<size_t>(pieces[p].end - from);
            if (take > n - got) take = n - got;
            std::memcpy(into + got, from, take);
            got += take;
            ++p;
            from = p < count ? pieces[p].begin : nullptr;
        }
        return got;
    }
    void Skip(size_t n)
    {
        while (n > 0) {
            size_t take = static_cast<size_t>(pieces[piece].end - at);
            if (take > n) take = n;
            at += take;
            n -= take;
            Settle();
        }
    }
};

}  // namespace

const bool* DoubleByteLeadBytes(int codePage)
{
    // 932 (Shift JIS) leads with 81..9F and E0..FC; 936, 949 and 950 with 81..FE.
    static const auto tables = [] {
        struct Tables {
            bool shiftJis[256], others[256];
        } made{};
        for (int b = 0x81; b <= 0xFE; ++b) {
            made.others[b] = true;
            made.shiftJis[b] = b <= 0x9F || (b >= 0xE0 && b <= 0xFC);
        }
        return made;
    }();
    switch (codePage) {
    case 932: return tables.shiftJis;
    case 936:
    case 949:
    case 950: return tables.others;
    default: return nullptr;
    }
}

std::string TemplateTextInCodePage(const std::string& utf8, const TextConversion& conversion)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const size_t size = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
        if (size == 1 || !IsUtf8Text(utf8.data() + i, std::min(size, utf8.size() - i)) || i + size > utf8.size()) {
            conversion.encode(U'?', out, conversion.context);
            ++i;
            continue;
        }
        char32_t code = c & (size == 2 ? 0x1Fu : size == 3 ? 0x0Fu : 0x07u);
        for (size_t k = 1; k < size; ++k) code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        conversion.encode(code, out, conversion.context);
        i += size;
    }
    return out;
}

void WriteDeviceLine(const TextView* pieces, size_t count, char* field, size_t width, const TextConversion& conversion)
{
    const size_t room = width - 1;
    std::string line, encoded;
    line.reserve(room + 8);
    bool blankPending = false;  // a run of blanks seen after some text: one blank, if text follows
    bool trailNext = false;     // the byte before was a lead byte: this one belongs to its character
    bool full = false;          // the next character does not fit
    const bool* leads = conversion.leadBytes;
    auto put = [&](const char* bytes, size_t length) {
        for (size_t k = 0; k < length && !full; ++k) {
            if (trailNext) {
                // Room for it was kept with its lead byte; a trail byte is never a blank.
                line += bytes[k];
                trailNext = false;
                continue;
            }
            if (IsBlank(bytes[k])) {
                blankPending = !line.empty();
                continue;
            }
            const bool lead = leads != nullptr && leads[static_cast<unsigned char>(bytes[k])];
            const size_t needed = (blankPending ? 1u : 0u) + (lead ? 2u : 1u);
            if (line.size() + needed > room) {
                // What fits of a blank before a character too long is cut off below anyway.
                full = true;
                break;
            }
            if (blankPending) {
                line += ' ';
                blankPending = false;
            }
            line += bytes[k];
            trailNext = lead;
        }
    };
    PieceReader reader(pieces, count);
    while (!reader.Done() && !full) {
        char c = reader.Next();
        if (c != '&') {
            put(&c, 1);
            continue;
        }
        // '&name;' within the longest reference there is, or the '&' stays as written.
        char name[kLongestXmlReference];
        const size_t seen = reader.Peek(name, kLongestXmlReference - 1);
        const void* semicolon = std::memchr(name, ';', seen);
        const char32_t character = semicolon != nullptr
                                       ? XmlReferenceCharacter(
                                             name, static_cast<size_t>(static_cast<const char*>(semicolon) - name))
                                       : 0;
        if (character == 0) {
            put(&c, 1);
            continue;
        }
        reader.Skip(static_cast<size_t>(static_cast<const char*>(semicolon) - name) + 1);
        encoded.clear();
        conversion.encode(character == U'|' ? U' ' : character, encoded, conversion.context);
        put(encoded.data(), encoded.size());
    }
    // A lead byte whose text ended before its trail is no character.
    if (trailNext) line.pop_back();
    // Cut where a blank was the last byte that fitted: no line ends in one.
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::memcpy(field, line.data(), line.size());
    field[line.size()] = '\0';
}
