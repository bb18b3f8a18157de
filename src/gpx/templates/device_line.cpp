#include "gpx/templates/device_line.h"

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

void WriteDeviceLine(const TextView* pieces, size_t count, char* field, size_t width, const TextConversion& conversion)
{
    const size_t room = width - 1;
    std::string line, encoded;
    line.reserve(room + 8);
    bool blankPending = false;  // a run of blanks seen after some text: one blank, if text follows
    auto put = [&](const char* bytes, size_t length) {
        for (size_t k = 0; k < length && line.size() < room; ++k) {
            if (IsBlank(bytes[k])) {
                blankPending = !line.empty();
                continue;
            }
            if (blankPending) {
                line += ' ';
                blankPending = false;
                if (line.size() == room) break;
            }
            line += bytes[k];
        }
    };
    PieceReader reader(pieces, count);
    while (!reader.Done() && line.size() < room) {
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
    // Cut where a blank was the last byte that fitted: no line ends in one.
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::memcpy(field, line.data(), line.size());
    field[line.size()] = '\0';
}
