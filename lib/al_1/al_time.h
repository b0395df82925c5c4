// Small portability services of start-up: the current time and sleeping.
#pragma once

#include <ctime>

extern "C" {

// Seconds since 1970, also stored through out when it is not null.
time_t al_time(time_t *out);
// Sleep by waiting on no descriptors; return their argument.
long al_msleep(long milliseconds);
long al_usleep(long microseconds);

}  // extern "C"
