// The reader's byte searches, sixteen bytes at a time where the processor has SSE2.
//
// Every SSE2 branch of the reader is here, each with its portable fallback. A build for a
// processor that always has SSE2 (x86-64) uses it inline; the 32-bit Windows build, which must
// also run on processors without it, chooses at run time (the SSE2 kernels carry their own target
// there); other systems search eight bytes a word, or a byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gpx/scanner/scan_visits.h"

#if defined(__GNUC__) && (defined(__SSE2__) || defined(__i386__))
#include <emmintrin.h>
#endif

#if defined(__GNUC__) && defined(__SSE2__)
#define ZENDRO_SSE2_ALWAYS 1
#define ZENDRO_SSE2_KERNEL static inline
#elif defined(__GNUC__) && defined(__i386__)
#define ZENDRO_SSE2_AT_RUN_TIME 1
// The caller's stack may be aligned to 4 bytes only; the kernel realigns its own.
#define ZENDRO_SSE2_KERNEL [[gnu::target("sse2"), gnu::force_align_arg_pointer]] static
#endif

// The two ways of searching: sixteen bytes at a time with SSE2, or portably (eight bytes a word,
// or a byte at a time).
enum class ByteSearches : uint8_t { kSse2, kPortable };
// The ones in use, chosen once before main from what the processor has.
extern ByteSearches ByteSearchesInUse;
// Chooses the searches from here on, kSse2 only where the processor has it (false otherwise), so
// that a test can run the portable ones on a processor where they would never run.
bool UseByteSearches(ByteSearches searches);
inline bool Sse2Searches() { return ByteSearchesInUse == ByteSearches::kSse2; }

#if defined(ZENDRO_SSE2_ALWAYS) || defined(ZENDRO_SSE2_AT_RUN_TIME)
// The first c in up to four blocks of sixteen bytes from p, or null; p advances past the blocks read.
ZENDRO_SSE2_KERNEL const char* FindInFirstBlocksSse2(const char*& p, const char* end, char c)
{
    const __m128i pattern = _mm_set1_epi8(c);
    for (int blocks = 0; blocks < 4 && end - p >= 16; ++blocks, p += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern));
        if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
    }
    return nullptr;
}

// The first "</", "<!" or "<?" from p while seventeen bytes remain, or null; p advances past them.
ZENDRO_SSE2_KERNEL const char* FindEndTagOrSectionSse2(const char*& p, const char* end)
{
    const __m128i opens = _mm_set1_epi8('<'), slashes = _mm_set1_epi8('/'), bangs = _mm_set1_epi8('!');
    const __m128i questions = _mm_set1_epi8('?');
    for (; end - p >= 17; p += 16) {
        __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        __m128i seconds = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(second, slashes), _mm_cmpeq_epi8(second, bangs)),
                                       _mm_cmpeq_epi8(second, questions));
        int hits = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, opens), seconds));
        if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
    }
    return nullptr;
}

// Whether c occurs in [p, end), which holds sixteen bytes or more: the last block may overlap
// the one before it.
ZENDRO_SSE2_KERNEL bool HoldsCharSse2(const char* p, const char* end, char c)
{
    const __m128i pattern = _mm_set1_epi8(c);
    for (; end - p >= 16; p += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern)) != 0) return true;
    }
    if (p == end) return false;
    __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(last, pattern)) != 0;
}

// The index of the first byte equal to key among run[k..length) in blocks of sixteen, or length
// when none is; k advances past the blocks read.
ZENDRO_SSE2_KERNEL size_t FindByteSse2(const uint8_t* run, size_t& k, size_t length, uint8_t key)
{
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(key));
    for (; k + 16 <= length; k += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + k));
        int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted));
        if (hits != 0) return k + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
    return length;
}
#endif

// The first c at or after p, before end; null for none. Markup is dense: the byte looked for is
// mostly a few bytes away, nearer than a call to memchr pays off, so the first bytes are searched
// a block at a time.
inline const char* NextChar(const char* p, const char* end, char c)
{
#ifdef ZENDRO_COUNT_VISITS
    if (p < end) {
        const void* found = std::memchr(p, c, static_cast<size_t>(end - p));
        COUNT_VISITS(found != nullptr ? static_cast<const char*>(found) - p + 1 : end - p);
    }
#endif
    if (p >= end) return nullptr;
    if (*p == c) return p;  // the '>' behind a name, mostly
#if defined(ZENDRO_SSE2_ALWAYS) || defined(ZENDRO_SSE2_AT_RUN_TIME)
    if (Sse2Searches()) {
        const char* found = FindInFirstBlocksSse2(p, end, c);
        if (found != nullptr) return found;
        return static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p)));
    }
#endif
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
    const uint64_t pattern = kOnes * static_cast<uint8_t>(c);
    for (int words = 0; words < 4 && end - p >= 8; ++words, p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        word ^= pattern;
        // A byte equal to c is now zero; the lowest flagged byte is the first zero byte.
        uint64_t zeros = (word - kOnes) & ~word & kHighs;
        if (zeros != 0) return p + (__builtin_ctzll(zeros) >> 3);
    }
#endif
    return static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p)));
}

// Whether c occurs in [p, end): for the few bytes of a tag, where a call to memchr costs more
// than the search.
inline bool HoldsChar(const char* p, const char* end, char c)
{
#if defined(ZENDRO_SSE2_ALWAYS) || defined(ZENDRO_SSE2_AT_RUN_TIME)
    if (end - p >= 16 && Sse2Searches()) return HoldsCharSse2(p, end, c);
#endif
    for (; p < end; ++p) {
        if (*p == c) return true;
    }
    return false;
}

// The first "</", "<!" or "<?" at or after p whose second byte lies before end: the only places
// where the search for an end tag has anything to do. Start tags are passed over sixteen bytes at
// a time.
inline const char* NextEndTagOrSection(const char* p, const char* end)
{
#ifdef ZENDRO_COUNT_VISITS
    for (const char* q = p; q + 1 < end; ++q) {
        if (*q == '<' && (q[1] == '/' || q[1] == '!' || q[1] == '?')) {
            COUNT_VISITS(q - p + 1);
            break;
        }
        if (q + 2 == end) COUNT_VISITS(end - p);
    }
#endif
#if defined(ZENDRO_SSE2_ALWAYS) || defined(ZENDRO_SSE2_AT_RUN_TIME)
    if (Sse2Searches()) {
        const char* found = FindEndTagOrSectionSse2(p, end);
        if (found != nullptr) return found;
    }
#endif
    while ((p = NextChar(p, end, '<')) != nullptr) {
        char next = p + 1 < end ? p[1] : '\0';
        if (next == '/' || next == '!' || next == '?') return p;
        ++p;
    }
    return nullptr;
}

// The index of the first byte equal to key in run[0..length), or length.
inline size_t FindByte(const uint8_t* run, size_t length, uint8_t key)
{
    size_t k = 0;
#if defined(ZENDRO_SSE2_ALWAYS) || defined(ZENDRO_SSE2_AT_RUN_TIME)
    if (Sse2Searches()) {
        size_t found = FindByteSse2(run, k, length, key);
        if (found != length) return found;
    }
#endif
    for (; k < length; ++k) {
        if (run[k] == key) return k;
    }
    return length;
}
