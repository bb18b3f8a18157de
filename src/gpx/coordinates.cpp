/*
 * Reads decimal degrees as whole numbers scaled by a power of ten, then multiplies them by fixed
 * factors to get map coordinates, all in integer arithmetic.
 */
#include "gpx/coordinates.h"

#include <cstring>

int32_t ParseScaledDecimal(const char* begin, const char* end, int n)
{
    uint32_t value = 0;  // unsigned, so that overlong numbers wrap as 32-bit two's complement
    bool negative = false;
    bool point = false;
    int digitsLeft = n;
    for (const char* p = begin; p < end; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9') {
            if (!point) {
                value = value * 10u + static_cast<uint32_t>(c - '0');
            } else if (digitsLeft > 0) {
                // Decimals beyond the n-th are dropped, not rounded: with n = 2, "1.239" gives
                // 123.
                value = value * 10u + static_cast<uint32_t>(c - '0');
                --digitsLeft;
            }
        } else if (c == '-') {
            // '0-5' and '.-5' carry a sign too: what counts is that nothing but zeros came before.
            if (negative || value != 0) return -1;
            negative = true;
        } else if (c == '.') {
            if (point) return -1;
            point = true;
        } else if (c != ' ') {
            return -1;
        }
    }
    // Makes up for missing decimals: with n = 6, "48.5" stands at 485 with 5 digits left and
    // becomes 48500000.
    for (; digitsLeft > 0; --digitsLeft) value *= 10u;
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

int32_t ParseScaledDecimal(const char* text, int n) { return ParseScaledDecimal(text, text + std::strlen(text), n); }

int32_t MulDivRound(int32_t a, int32_t b)
{
    // Widened before multiplying, as the product of two 32-bit values may not fit in 32 bits.
    int64_t product = static_cast<int64_t>(a) * b;
    // The division truncates toward zero, so half the divisor is added away from zero first:
    // 150000000 gives 2, -150000000 gives -2, and 0 still gives 0.
    product += product > 0 ? 50000000 : -50000000;
    return static_cast<int32_t>(product / 100000000);
}

MapPoint ProjectLonLat(const char* lonBegin, const char* lonEnd, const char* latBegin, const char* latEnd)
{
    MapPoint point;
    point.x = MulDivRound(ParseScaledDecimal(lonBegin, lonEnd, 6), kLongitudeFactor);
    point.y = MulDivRound(ParseScaledDecimal(latBegin, latEnd, 6), kLatitudeFactor);
    return point;
}

MapPoint ProjectLonLat(const char* lonText, const char* latText)
{
    return ProjectLonLat(lonText, lonText + std::strlen(lonText), latText, latText + std::strlen(latText));
}
