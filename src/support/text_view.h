// A text as a view: the bytes [begin, end) of a buffer someone else owns.
#pragma once

#include <cstddef>
#include <cstdint>

struct TextView {
    const char* begin = nullptr;
    const char* end = nullptr;
    int32_t Length() const { return static_cast<int32_t>(end - begin); }
    bool Empty() const { return begin == end; }
    // Whether the view holds exactly this literal.
    template <size_t N>
    bool EqualsLiteral(const char (&text)[N]) const
    {
        if (end - begin != static_cast<ptrdiff_t>(N - 1)) return false;
        for (size_t i = 0; i + 1 < N; ++i) {
            if (begin[i] != text[i]) return false;
        }
        return true;
    }
    bool operator==(const TextView& other) const
    {
        // Names are short: a loop beats a call.
        if (Length() != other.Length()) return false;
        for (const char *a = begin, *b = other.begin; a < end; ++a, ++b) {
            if (*a != *b) return false;
        }
        return true;
    }
};
