// The reader's character classes and how it reads names: one table lookup per byte.
#pragma once

#include <cstdint>

#include "gpx/scanner/byte_search.h"
#include "support/text_view.h"

enum : uint8_t {
    kBlank = 1,          // 0x01-0x20 and 0x80-0xFF: a signed byte of at most 32, but not NUL
    kNameChar = 2,       // 0x21-0x7F except '>'
    kEndsAttribute = 4,  // '=', ',', '>', ' ': where an attribute name stops (and NUL)
};

struct CharClassTable {
    uint8_t bits[256];
    constexpr CharClassTable() : bits()
    {
        for (int c = 1; c < 256; ++c) {
            if (c <= 0x20 || c >= 0x80) bits[c] |= kBlank;
            if (c >= 0x21 && c <= 0x7F && c != '>') bits[c] |= kNameChar;
        }
        bits[static_cast<unsigned char>('=')] |= kEndsAttribute;
        bits[static_cast<unsigned char>(',')] |= kEndsAttribute;
        bits[static_cast<unsigned char>('>')] |= kEndsAttribute;
        bits[static_cast<unsigned char>(' ')] |= kEndsAttribute;
    }
};
constexpr CharClassTable kCharClasses;

inline bool HasClass(char c, uint8_t charClass)
{
    return (kCharClasses.bits[static_cast<unsigned char>(c)] & charClass) != 0;
}

inline bool HasClassAt(const char* p, const char* end, uint8_t charClass) { return p < end && HasClass(*p, charClass); }

// Every position at or past end reads as NUL.
inline char ByteAt(const char* p, const char* end) { return p < end ? *p : '\0'; }

// Names and runs of blanks are short: four bytes a round, with one bounds check for the four.
inline const char* SkipClass(const char* p, const char* end, uint8_t charClass)
{
#ifdef ZENDRO_COUNT_VISITS
    for (const char* q = p; q < end && HasClass(*q, charClass); ++q) COUNT_VISITS(1);
#endif
    while (end - p >= 4) {
        if (!HasClass(p[0], charClass)) return p;
        if (!HasClass(p[1], charClass)) return p + 1;
        if (!HasClass(p[2], charClass)) return p + 2;
        if (!HasClass(p[3], charClass)) return p + 3;
        p += 4;
    }
    while (HasClassAt(p, end, charClass)) ++p;
    return p;
}

inline const char* SkipName(const char* p, const char* end) { return SkipClass(p, end, kNameChar); }

// The name of the start tag at p (its '<'), read within end: '<ele/>' names ele, a '/' that ends
// the name right before the '>' making the element self-closing.
inline TextView StartTagNameAt(const char* p, const char* end)
{
    const char* nameStart = SkipClass(p + 1, end, kBlank);
    const char* nameEnd = SkipName(nameStart, end);
    if (nameEnd > nameStart && nameEnd[-1] == '/' && ByteAt(nameEnd, end) == '>') --nameEnd;
    return {nameStart, nameEnd};
}

// The name of the end tag at s (a '<' followed by '/'), read within end.
inline TextView EndTagNameAt(const char* s, const char* end)
{
    const char* nameStart = SkipClass(s + 2, end, kBlank);
    return {nameStart, SkipName(nameStart, end)};
}

// Whether the end tag at s has this name, without reading to the end of a name that differs:
// the name at s equals it exactly when its bytes follow and no further name byte does. The
// name's end when it matches, else null.
[[gnu::always_inline]] inline const char* MatchEndTagNamed(const char* s, const char* end, const TextView& name)
{
    const char* nameStart = SkipClass(s + 2, end, kBlank);
    const int32_t length = name.Length();
    if (end - nameStart < length || !(TextView{nameStart, nameStart + length} == name)) return nullptr;
    return HasClassAt(nameStart + length, end, kNameChar) ? nullptr : nameStart + length;
}
