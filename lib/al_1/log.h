// Log messages: the one way the procedural code reports errors, warnings and notes.
#pragma once

#include <cstdarg>

// LogFlags: destinations and severity of one message.
enum LogFlags : int {
    LOG_DEST_FILE = 0x01,
    LOG_DEST_STDERR = 0x02,
    LOG_DEST_STDOUT = 0x04,
    LOG_DEST_CONSOLE = 0x08,
    LOG_WITH_ERRNO = 0x20,
    LOG_CALL_HOOK = 0x40,
    LOG_WARNING = 0x80,
    LOG_INFORMATION = 0x100,
};

extern "C" {

// Writes one framed message; never fails and keeps errno.
void log_mesg(const char *file, int line, const char *keyword, int flags, const char *format, ...)
    __attribute__((format(printf, 5, 6)));

}  // extern "C"

// Convenience for callers: the source position comes from the call site.
#define LOG_MESG(keyword, flags, ...) log_mesg(__FILE__, __LINE__, (keyword), (flags), __VA_ARGS__)
