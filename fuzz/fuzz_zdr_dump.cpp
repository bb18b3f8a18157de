// The decoder on arbitrary bytes: it must never read outside them, and describe whatever it finds.
#include <cstddef>
#include <cstdint>

#include "zdr_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodedDatabase decoded = DecodeDatabase(data, size);
    DescribeDatabase(decoded);
    DescribeDatabaseAsJson(decoded);
    DescribeDatabaseAsGpx(decoded);
    return 0;
}
