#include "gpx/scanner/tag_hash.h"

#include <chrono>
#include <cstring>

namespace {

constexpr uint64_t kPrime = (uint64_t(1) << 61) - 1;

uint64_t Reduce(uint64_t x)
{
    x = (x & kPrime) + (x >> 61);
    x = (x & kPrime) + (x >> 61);
    return x >= kPrime ? x - kPrime : x;
}

// a * b modulo the prime, for a, b below it: in one step where the compiler has a 128-bit type,
// else in 64-bit steps (the 32-bit build).
uint64_t MultiplyModulo(uint64_t a, uint64_t b)
{
#if defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 Wide;  // GCC's and Clang's, beyond ISO C++
    const Wide product = static_cast<Wide>(a) * b;
    return Reduce((static_cast<uint64_t>(product) & kPrime) + static_cast<uint64_t>(product >> 61));
#else
    const uint64_t aHigh = a >> 31, aLow = a & 0x7FFFFFFF, bHigh = b >> 31, bLow = b & 0x7FFFFFFF;
    const uint64_t middle = aHigh * bLow + aLow * bHigh;  // below 2^62
    // a * b = aHigh*bHigh * 2^62 + middle * 2^31 + aLow*bLow, and 2^61 is 1 modulo the prime.
    const uint64_t sum = 2 * aHigh * bHigh + (middle >> 30) + ((middle & 0x3FFFFFFF) << 31) + aLow * bLow;
    return Reduce(sum);
#endif
}

}  // namespace

uint64_t ProcessTagHashBase()
{
    static const uint64_t base = [] {
        uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        seed ^= reinterpret_cast<uintptr_t>(&seed);
        seed = (seed ^ (seed >> 33)) * 0xFF51AFD7ED558CCDULL;
        seed ^= seed >> 33;
        return seed % (kPrime - 1000) + 256;
    }();
    return base;
}

uint64_t HashTagBytes(uint64_t base, uint64_t hash, const char* text, int64_t length)
{
    for (int64_t i = 0; i < length; ++i) {
        hash = Reduce(MultiplyModulo(hash, base) + static_cast<unsigned char>(text[i]) + 1);
    }
    return hash;
}

uint64_t HashTag(uint64_t base, const char* text, int64_t length)
{
    // Seven bytes make one digit below the prime; the caller compares lengths, so the zeros
    // that pad the last digit cannot make two tags equal.
    uint64_t hash = 0;
    for (int64_t at = 0; at < length; at += 7) {
        uint64_t digit = 0;
        std::memcpy(&digit, text + at, static_cast<size_t>(length - at < 7 ? length - at : 7));
        hash = Reduce(MultiplyModulo(hash, base) + digit + 1);
    }
    // Tables take the low bits, and a tag of one digit is the digit itself: mix them all in
    // (a bijection, so equal hashes still mean equal tags up to the polynomial's own chance).
    hash = (hash ^ (hash >> 31)) * 0x7FB5D329728EA185ULL;
    hash = (hash ^ (hash >> 27)) * 0x81DADEF4BC2DD44DULL;
    return hash ^ (hash >> 33);
}

uint64_t HashFollowedBy(uint64_t base, uint64_t hash, int64_t length, uint64_t tagHash)
{
    uint64_t power = 1, square = base;
    for (uint64_t e = static_cast<uint64_t>(length); e != 0; e >>= 1) {
        if ((e & 1) != 0) power = MultiplyModulo(power, square);
        square = MultiplyModulo(square, square);
    }
    return Reduce(MultiplyModulo(hash, power) + tagHash);
}
