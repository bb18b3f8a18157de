/*
 * Finds a '>' that directly follows a given number of mark characters, and keeps the hits as
 * ascending offsets from base so that later lookups need not rescan the text.
 */
#include "gpx/closer_index.h"

#include <algorithm>

#include "gpx/byte_search.h"

const char* FindCloser(const char* from, const char* end, char mark, int marks)
{
    for (const char* p = from; (p = NextChar(p, end, '>')) != nullptr; ++p) {
        bool closes = true;
        // Reads up to marks bytes before p, so the caller must start where those are readable.
        for (int k = 1; k <= marks; ++k) closes = closes && p[-k] == mark;
        if (closes) return p;
    }
    return nullptr;
}

const char* FirstCloserAtOrAfter(CloserIndex& index, const char* from)
{
    uint32_t offset = static_cast<uint32_t>(from - index.base);
    auto found = std::lower_bound(index.hits.begin(), index.hits.end(), offset);
    if (found != index.hits.end()) return index.base + *found;
    while (index.scannedUpTo < index.limit) {
        // A '>' needs its marks before it; they lie at or after base.
        const char* start = std::max(index.scannedUpTo, index.base + index.marks);
        const char* hit = FindCloser(start, index.limit, index.mark, index.marks);
        index.scannedUpTo = hit != nullptr ? hit + 1 : index.limit;
        if (hit == nullptr) break;
        // Hits before from are kept too, so the list stays complete and sorted for lower_bound.
        index.hits.push_back(static_cast<uint32_t>(hit - index.base));
        if (hit >= from) return hit;
    }
    return nullptr;
}
