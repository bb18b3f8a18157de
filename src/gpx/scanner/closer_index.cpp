#include "gpx/scanner/closer_index.h"

#include <algorithm>

#include "gpx/scanner/byte_search.h"

const char* FindCloser(const char* from, const char* end, char mark, int marks)
{
    for (const char* p = from; (p = NextChar(p, end, '>')) != nullptr; ++p) {
        bool closes = true;
        for (int k = 1; k <= marks; ++k) closes = closes && p[-k] == mark;
        if (closes) return p;
    }
    return nullptr;
}

// The first hit at or after offset, searched outwards from hits[from] in steps that double: the
// walk's searches mostly move forward a little, so each costs the logarithm of how far it moved,
// not of the whole list, and stays within the cache lines it has just used.
static size_t FirstHitAtOrAfter(const std::vector<uint32_t>& hits, size_t from, uint32_t offset)
{
    const size_t count = hits.size();
    size_t low, high;  // the answer lies in [low, high]; hits before low are below offset
    if (from < count && hits[from] < offset) {
        low = from + 1;
        high = low;
        for (size_t step = 1; high < count && hits[high] < offset; step *= 2) {
            low = high + 1;
            high = from + 2 * step;
        }
        high = std::min(high, count);
    } else {
        high = std::min(from, count);
        low = high;
        for (size_t step = 1; low > 0 && hits[low - 1] >= offset; step *= 2) {
            high = low - 1;
            low = high >= step ? high - step : 0;
        }
    }
    return static_cast<size_t>(std::lower_bound(hits.begin() + static_cast<std::ptrdiff_t>(low),
                                                hits.begin() + static_cast<std::ptrdiff_t>(high), offset) -
                               hits.begin());
}

const char* FirstCloserAtOrAfter(CloserIndex& index, const char* from)
{
    uint32_t offset = static_cast<uint32_t>(from - index.base);
    const size_t found = FirstHitAtOrAfter(index.hits, index.lastAnswer, offset);
    index.lastAnswer = found;
    if (found < index.hits.size()) return index.base + index.hits[found];
    while (index.scannedUpTo < index.limit) {
        // A '>' needs its marks before it; they lie at or after base.
        const char* start = std::max(index.scannedUpTo, index.base + index.marks);
        const char* hit = FindCloser(start, index.limit, index.mark, index.marks);
        index.scannedUpTo = hit != nullptr ? hit + 1 : index.limit;
        if (hit == nullptr) break;
        index.hits.push_back(static_cast<uint32_t>(hit - index.base));
        if (hit >= from) return hit;
    }
    return nullptr;
}
