// The process's clock ticks for the fetch times (hal_win_times.cpp): elapsed time since start
// and the process's user and system time, in ticks of sysconf(_SC_CLK_TCK).
#pragma once

#include <time.h>

struct tms {
    clock_t tms_utime;
    clock_t tms_stime;
    clock_t tms_cutime;
    clock_t tms_cstime;
};

#define _SC_CLK_TCK 2

clock_t times(struct tms *buffer);
long sysconf(int name);
