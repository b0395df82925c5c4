// Storage of the debug mask and the trace writer of the configuration layer.
#include "al_1/debug_level.h"

#include <cstdarg>
#include <cstdio>

extern "C" {
int DEBUG_LEVEL = 0;
}

extern "C" void al_trace(int mask, const char *format, ...) {
    if ((DEBUG_LEVEL & mask) != mask) return;
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
}
