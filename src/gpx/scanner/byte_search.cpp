#include "gpx/scanner/byte_search.h"

bool PortableByteSearchesForced = false;

#ifdef ZENDRO_SSE2_AT_RUN_TIME
// Asked once, before main: the searches read it on every call.
static bool DetectSse2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2") != 0;
}
const bool kProcessorHasSse2 = DetectSse2();
#endif
