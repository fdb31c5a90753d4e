// Process times from GetProcessTimes (the Windows program), in clock ticks
// of 1/100 s.
#pragma once
#include <time.h>
struct tms {
    clock_t tms_utime;
    clock_t tms_stime;
    clock_t tms_cutime;
    clock_t tms_cstime;
};
#ifdef __cplusplus
extern "C"
#endif
    clock_t
    times(struct tms* buffer);
