// Delivery of the expression engine's messages: to the installed receiver, else standard error.
#include <cstdarg>
#include <cstdio>

#include "al_1/debug_level.h"
#include "yy_1/yy_internal.h"

namespace {
// Formats a message and hands it to the process-wide receiver, or to standard error when none is
// set. yy_set_message_func returns the previous receiver so that a caller can restore it.
yy_message_fn receiver = nullptr;
}

extern "C" yy_message_fn yy_set_message_func(yy_message_fn fn) {
    yy_message_fn previous = receiver;
    receiver = fn;
    return previous;
}

extern "C" void yy_message(const char *format, ...) {
    // Longer messages are cut to 2047 bytes. The receiver gets this local buffer, valid only
    // during its call.
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (DEBUG_LEVEL & YY_DEBUG_BIT) fprintf(stderr, "YY: %s\n", text);
    if (receiver != nullptr)
        receiver(text);
    else
        fprintf(stderr, "%s\n", text);
}
