// Processor information: cache-line size, processor features and counts.
#pragma once

#include <cstdint>

// The size in bytes of a cache line of the level-2 cache (64 when the system
// does not say).
uint32_t determineL2CacheLineSize();
