// The wall clock behind every time-out and timing, and a millisecond counter from its first use.
#include <sys/time.h>

#include "hal/hal.h"

extern "C" int HAL_getclock(HAL_clock *clock) {
    timeval now;
    if (gettimeofday(&now, nullptr) != 0) return -1;
    clock->seconds = static_cast<int>(now.tv_sec);
    clock->nanoseconds = static_cast<int>(now.tv_usec * 1000);
    return 0;
}

extern "C" int HAL_getUnrelatedClock(HAL_clock *clock) { return HAL_getclock(clock); }

extern "C" long HAL_mtime(void) {
    static bool started = false;
    static HAL_clock start;
    if (!started) {
        started = true;
        return HAL_getclock(&start);
    }
    HAL_clock now;
    if (HAL_getclock(&now) != 0) return -1;
    return static_cast<long>(now.seconds - start.seconds) * 1000 + (now.nanoseconds - start.nanoseconds) / 1000000;
}
