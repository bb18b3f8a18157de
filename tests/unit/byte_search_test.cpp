// The reader's byte searches against plain loops, at every length and position that meets the
// edges of their blocks of sixteen and words of eight.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "gpx/scanner/byte_search.h"

namespace {

// While alive, the searches take their portable paths.
struct PortableSearches {
    PortableSearches() : chosen(ByteSearchesInUse) { UseByteSearches(ByteSearches::kPortable); }
    ~PortableSearches() { UseByteSearches(chosen); }
    const ByteSearches chosen;
};

TEST(ByteSearch, SixteenByteSearchesRunWhereTheProcessorHasThem)
{
#if defined(__i386__) || defined(__x86_64__)
    // The Windows build, made for any i686, asks the processor at run time; it must find what the
    // processor reports, and take the SSE2 searches only then.
    __builtin_cpu_init();
    const bool sse2 = __builtin_cpu_supports("sse2") != 0;
    EXPECT_EQ(sse2, Sse2Searches());
    EXPECT_EQ(sse2, UseByteSearches(ByteSearches::kSse2));
#endif
}

TEST(ByteSearch, SearchesFindWhatPlainLoopsFind)
{
    for (bool portable : {false, true}) {
        std::unique_ptr<PortableSearches> forced(portable ? new PortableSearches : nullptr);
        for (size_t length = 0; length <= 80; ++length) {
            for (size_t at = 0; at <= length; ++at) {
                // A text of 'a' with "</" at `at` (cut short at the end), and a lone '<' before it.
                std::string text(length, 'a');
                if (at < length) text[at] = '<';
                if (at + 1 < length) text[at + 1] = '/';
                if (at >= 3) text[at - 3] = '<';
                const char* begin = text.data();
                const char* end = begin + length;
                for (size_t from = 0; from <= length; from += 1 + from / 8) {
                    const char* expectedChar = static_cast<const char*>(std::memchr(begin + from, '/', length - from));
                    EXPECT_EQ(expectedChar, NextChar(begin + from, end, '/')) << length << " " << at << " " << from;
                    EXPECT_EQ(expectedChar != nullptr, HoldsChar(begin + from, end, '/'))
                        << length << " " << at << " " << from;
                    const char* expectedTag = nullptr;
                    for (const char* p = begin + from; p + 1 < end && expectedTag == nullptr; ++p) {
                        if (p[0] == '<' && (p[1] == '/' || p[1] == '!' || p[1] == '?')) expectedTag = p;
                    }
                    EXPECT_EQ(expectedTag, NextEndTagOrSection(begin + from, end))
                        << length << " " << at << " " << from;
                    const auto* bytes = reinterpret_cast<const uint8_t*>(begin + from);
                    const void* expectedByte = std::memchr(bytes, '<', length - from);
                    EXPECT_EQ(expectedByte != nullptr
                                  ? static_cast<size_t>(static_cast<const uint8_t*>(expectedByte) - bytes)
                                  : length - from,
                              FindByte(bytes, length - from, '<'))
                        << length << " " << at << " " << from << (portable ? " portable" : "");
                }
            }
        }
    }
}

}  // namespace
