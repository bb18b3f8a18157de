// Decimal texts to scaled integers, and latitude and longitude to map units.
//
// All integer: a coordinate is read as a whole number of millionths of a degree
// and scaled per axis with rounding. y = latitude x 111,111.11 (90 degrees is
// 10,000,000); x = longitude x 85,116.05, the same length per unit on the
// parallel of 40 degrees.
#pragma once

#include <cstdint>

// The decimal value times 10^n, fraction digits past the n-th dropped; -1 for a
// text with a byte other than digits, spaces, one '.' and one sign ('-' or '+',
// before any digit other than 0). 32-bit two's complement throughout: overlong
// numbers wrap.
int32_t ParseScaledDecimal(const char* text, int n);
int32_t ParseScaledDecimal(const char* begin, const char* end, int n);

// The same rules, told apart: kNotANumber for a text that breaks them or holds no digit at all,
// kBeyondRange for a value whose magnitude passes limit (before any wrap), else kReadable with
// the value.
enum class DecimalReading { kReadable, kNotANumber, kBeyondRange };
DecimalReading ReadScaledDecimal(const char* begin, const char* end, int n, int64_t limit, int32_t* value);
// A whole number from lowest to highest (no '.', no fraction dropped): an icon number, a code page.
bool ReadWholeNumber(const char* text, int32_t lowest, int32_t highest, int32_t* value);

// a x b / 100,000,000, rounded half away from zero.
int32_t MulDivRound(int32_t a, int32_t b);

struct MapPoint {
    int32_t x;
    int32_t y;
};

// A rectangle of map units, both corners inclusive: the extent of a table's points, or the
// square window one output file covers.
struct MapWindow {
    int32_t minX, minY, maxX, maxY;
};

MapPoint ProjectLonLat(const char* lonText, const char* latText);
// Longitudes run from -180 to 180 and latitudes from -90 to 90 degrees, in millionths.
constexpr int64_t kLongestLongitude = 180000000;
constexpr int64_t kLongestLatitude = 90000000;
MapPoint ProjectLonLat(const char* lonBegin, const char* lonEnd, const char* latBegin, const char* latEnd);

constexpr int32_t kLongitudeFactor = 8511605;
constexpr int32_t kLatitudeFactor = 11111111;
