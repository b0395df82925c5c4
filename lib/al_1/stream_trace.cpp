// Trace lines of the file layer, under bits of the runtime debug mask.
#include <cstdarg>
#include <cstdio>

#include "al_1/stream_seams.h"

namespace {
FileTraceHookFn trace_hook = nullptr;
}

extern "C" void file_set_trace_fun_hook(FileTraceHookFn hook) { trace_hook = hook; }

extern "C" void file_trace(int mask, const char *format, ...) {
    if ((DEBUG_LEVEL & mask) != mask) return;
    char line[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (trace_hook)
        trace_hook(line);
    else
        fputs(line, stderr);
}
