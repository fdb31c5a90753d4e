#include "zek/base/processor.h"

#include <unistd.h>

uint32_t determineL2CacheLineSize() {
    long size = -1;
#ifdef _SC_LEVEL2_CACHE_LINESIZE
    size = sysconf(_SC_LEVEL2_CACHE_LINESIZE);
#endif
    if (size <= 0 || (size & (size - 1)) != 0) size = 64;
    return uint32_t(size);
}
