#include "gpx/scanner/byte_search.h"

namespace {

// Asked once, before main: the searches read the choice on every call.
bool ProcessorHasSse2()
{
#if defined(ZENDRO_SSE2_ALWAYS)
    return true;
#elif defined(ZENDRO_SSE2_AT_RUN_TIME)
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2") != 0;
#else
    return false;
#endif
}

const bool kProcessorHasSse2 = ProcessorHasSse2();

}  // namespace

ByteSearches ByteSearchesInUse = kProcessorHasSse2 ? ByteSearches::kSse2 : ByteSearches::kPortable;

bool UseByteSearches(ByteSearches searches)
{
    if (searches == ByteSearches::kSse2 && !kProcessorHasSse2) return false;
    ByteSearchesInUse = searches;
    return true;
}
