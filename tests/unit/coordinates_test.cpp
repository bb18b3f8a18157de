/*
 * Checks the path from decimal text to map units, with one table of cases per function. Text
 * becomes an integer scaled by a power of ten, MulDivRound multiplies it and divides by 100000000,
 * and ProjectLonLat joins both steps for a longitude and a latitude. ReadScaledDecimal is the
 * stricter reader, which tells why a text gives no value.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "model/coordinates.h"

TEST(Coordinates, ParseScaledDecimal)
{
    // Digits past the n-th decimal are cut, not rounded: 12.34567891 gives 12345678. Spaces are
    // skipped even between digits, and results wrap to 32 bits: 3000 becomes 3000000000 -
    // 4294967296 = -1294967296. Unreadable text gives -1, the same value as -0.000001, while an
    // empty text gives 0.
    const struct {
        const char* text;
        int n;
        int32_t value;
    } cases[] = {
        {"48.858222", 6, 48858222},
        {"-122.4194", 6, -122419400},
        {" 2.5 ", 6, 2500000},
        {".5", 6, 500000},
        {"5.", 6, 5000000},
        {"5", 6, 5000000},
        {"5.25", 6, 5250000},
        {"12.34567891", 6, 12345678},
        {"0.0000005", 6, 0},
        {"1e5", 6, -1},
        {"+1", 6, 1000000},
        {"1,5", 6, -1},
        {"1.2.3", 6, -1},
        {"--1", 6, -1},
        {"5-", 6, -1},
        {"\t5", 6, -1},
        {"0-5", 6, -5000000},
        {".-5", 6, -500000},
        {"-0.000001", 6, -1},
        {"2147.483647", 6, 2147483647},
        {"2147.483648", 6, INT32_MIN},
        {"3000", 6, -1294967296},
        {"1 2.5", 6, 12500000},
        {"", 6, 0},
        {"-", 6, 0},
        {".", 6, 0},
        {"9", 0, 9},
        {" 18 ", 0, 18},
        {"12.7", 0, 12},
        {"-3", 0, -3},
        {"abc", 0, -1},
        {"", 0, 0},
        {"7.9", 0, 7},
        {"25", 0, 25},
        {"x", 0, -1},
        {"00-4", 0, -4},
        {"+48.5", 6, 48500000},
        {"+-1", 6, -1},
        {"-+1", 6, -1},
        {"1+", 6, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, ParseScaledDecimal(c.text, c.n)) << "'" << c.text << "' n=" << c.n;
}

TEST(Coordinates, MulDivRoundHalvesAwayFromZero)
{
    // 1 x 50000000 is exactly half the divisor and goes to 1; 49999999 falls just short and goes
    // to 0. The INT32_MIN and INT32_MAX rows need a product wider than 32 bits.
    const struct {
        int32_t a, b, result;
    } cases[] = {{1, 50000000, 1},
                 {-1, 50000000, -1},
                 {1, 49999999, 0},
                 {0, 8511605, 0},
                 {-1, 49999999, 0},
                 {INT32_MIN, 11111111, -238609292},
                 {INT32_MAX, 11111111, 238609292}};
    for (const auto& c : cases) EXPECT_EQ(c.result, MulDivRound(c.a, c.b)) << c.a << " x " << c.b;
}

TEST(Coordinates, ProjectLonLat)
{
    // 180 degrees gives 180000000 x 8511605 / 100000000 = 15320889; latitude uses 11111111, so 90
    // gives 9999999.9, rounded to 10000000. Unreadable text parses as -1, which rounds to 0.
    const struct {
        const char* lon;
        const char* lat;
        int32_t x, y;
    } cases[] = {{"2.294481", "48.858222", 195297, 5428691},
                 {"-122.4194", "37.7749", -10419856, 4197211},
                 {"180", "90", 15320889, 10000000},
                 {"-180", "-90", -15320889, -10000000},
                 {"abc", "abc", 0, 0},
                 {"0.000006", "0.000005", 1, 1}};
    for (const auto& c : cases) {
        MapPoint point = ProjectLonLat(c.lon, c.lat);
        EXPECT_EQ(c.x, point.x) << c.lon;
        EXPECT_EQ(c.y, point.y) << c.lat;
    }
}

TEST(Coordinates, ReadScaledDecimalTellsUnreadableFromOutOfRange)
{
    // The limit applies after scaling and cutting, so -90.0000009 still passes. 4294967296 times
    // 10^6 is a multiple of 2^32 and would wrap to 0, so an overflow must be noticed before it can
    // pass as a small value.
    const struct {
        const char* text;
        DecimalReading reading;
        int32_t value;
    } cases[] = {
        {"90", DecimalReading::kReadable, 90000000},
        {"-90.0000009", DecimalReading::kReadable, -90000000},
        {"+48.5", DecimalReading::kReadable, 48500000},
        {"-0.000001", DecimalReading::kReadable, -1},
        {" 0 ", DecimalReading::kReadable, 0},
        {"90.000001", DecimalReading::kBeyondRange, 0},
        {"4294967296", DecimalReading::kBeyondRange, 0},
        {"99999999999999999999999", DecimalReading::kBeyondRange, 0},
        {"", DecimalReading::kNotANumber, 0},
        {" ", DecimalReading::kNotANumber, 0},
        {"-", DecimalReading::kNotANumber, 0},
        {".", DecimalReading::kNotANumber, 0},
        {"48,5", DecimalReading::kNotANumber, 0},
        {"4.5e1", DecimalReading::kNotANumber, 0},
    };
    for (const auto& c : cases) {
        int32_t value = 0;
        const char* end = c.text + std::strlen(c.text);
        EXPECT_EQ(static_cast<int>(c.reading), static_cast<int>(ReadScaledDecimal(c.text, end, 6, 90000000, &value)))
            << "'" << c.text << "'";
        // The value is compared only for a readable text; the 0 in the other rows is not checked.
        if (c.reading == DecimalReading::kReadable) {
            EXPECT_EQ(c.value, value) << "'" << c.text << "'";
        }
    }
}
