// A build for the scaling tests counts the bytes and entries the reader visits, so that its work
// can be compared across inputs without a clock. Elsewhere the count is nothing.
#pragma once

#include <cstdint>

#ifdef ZENDRO_COUNT_VISITS
extern uint64_t ScannerVisits;
#define COUNT_VISITS(n) (ScannerVisits += static_cast<uint64_t>(n))
#else
#define COUNT_VISITS(n) ((void)0)
#endif
