/*
 * Turns decimal text into scaled 32-bit integers, and longitude and latitude texts into map units.
 * A single scan produces both a wrapped value and a saturating magnitude. The lenient parser
 * returns the wrapped value, while the checked reader compares the magnitude with a limit before
 * handing the value out. Projection goes through the lenient parser, so a malformed coordinate is
 * not reported there: it reads as -1, which rounds to 0 map units.
 */
#include "model/coordinates.h"

#include <cstring>

namespace {

// One pass of the decimal rules; the magnitude is also kept unwrapped (saturating), so that a
// range check sees what was written.
struct ScaledDecimal {
    bool valid = true;
    bool digits = false;
    uint32_t wrapped = 0;  // unsigned, so that overlong numbers wrap as 32-bit two's complement
    uint64_t magnitude = 0;
};

ScaledDecimal ReadDecimal(const char* begin, const char* end, int n)
{
    ScaledDecimal d;
    // Below a tenth of this, another digit cannot overflow 64 bits; once reached, the magnitude
    // stays here, so a limit must be smaller to catch overlong numbers.
    constexpr uint64_t kSaturated = uint64_t(1) << 62;
    bool negative = false, signed_ = false;
    bool point = false;
    int digitsLeft = n;
    auto take = [&](char c) {
        d.wrapped = d.wrapped * 10u + static_cast<uint32_t>(c - '0');
        d.magnitude = d.magnitude >= kSaturated / 10 ? kSaturated : d.magnitude * 10 + static_cast<uint64_t>(c - '0');
    };
    for (const char* p = begin; p < end; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9') {
            d.digits = true;
            if (!point) {
                take(c);
            } else if (digitsLeft > 0) {
                take(c);
                --digitsLeft;
            }
        } else if (c == '-' || c == '+') {
            // '0-5' and '.-5' carry a sign too: what counts is that nothing but zeros came before.
            if (signed_ || d.wrapped != 0) {
                d.valid = false;
                return d;
            }
            signed_ = true;
            negative = c == '-';
        } else if (c == '.') {
            if (point) {
                d.valid = false;
                return d;
            }
            point = true;
        } else if (c != ' ') {
            d.valid = false;
            return d;
        }
    }
    // Pads missing fraction digits: with n = 6, "12.5" arrives as 125 with five places left and
    // becomes 12500000.
    for (; digitsLeft > 0; --digitsLeft) {
        d.wrapped *= 10u;
        d.magnitude = d.magnitude >= kSaturated / 10 ? kSaturated : d.magnitude * 10;
    }
    if (negative) d.wrapped = 0u - d.wrapped;
    return d;
}

}  // namespace

int32_t ParseScaledDecimal(const char* begin, const char* end, int n)
{
    ScaledDecimal d = ReadDecimal(begin, end, n);
    return d.valid ? static_cast<int32_t>(d.wrapped) : -1;
}

DecimalReading ReadScaledDecimal(const char* begin, const char* end, int n, int64_t limit, int32_t* value)
{
    ScaledDecimal d = ReadDecimal(begin, end, n);
    // An empty or blank text breaks no rule, so the digit flag is what refuses it;
    // ParseScaledDecimal returns 0 for it.
    if (!d.valid || !d.digits) return DecimalReading::kNotANumber;
    // The magnitude carries no sign, so limit bounds both directions and must not be negative.
    if (d.magnitude > static_cast<uint64_t>(limit)) return DecimalReading::kBeyondRange;
    *value = static_cast<int32_t>(d.wrapped);
    return DecimalReading::kReadable;
}

bool ReadWholeNumber(const char* text, int32_t lowest, int32_t highest, int32_t* value)
{
    int32_t number = 0;
    // With n = 0 the scan would drop a fraction and read "5.7" as 5, hence the separate search for
    // a point.
    if (std::strchr(text, '.') != nullptr ||
        ReadScaledDecimal(text, text + std::strlen(text), 0, highest, &number) != DecimalReading::kReadable ||
        number < lowest) {
        return false;
    }
    *value = number;
    return true;
}

int32_t ParseScaledDecimal(const char* text, int n) { return ParseScaledDecimal(text, text + std::strlen(text), n); }

int32_t MulDivRound(int32_t a, int32_t b)
{
    int64_t product = static_cast<int64_t>(a) * b;
    // Division truncates toward zero, so half the divisor is added away from zero first: 150000000
    // gives 2 and -150000000 gives -2.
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
