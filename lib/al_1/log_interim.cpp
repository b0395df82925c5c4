// log_mesg until the log file is built: the same block, written to standard error.
#include "al_1/log.h"

#include <cerrno>
#include <cstdio>

#include "al_1/kfx_errno.h"
#include "al_1/log_suppression.h"

// Prints each message as a framed block on standard error, unless messages are suppressed. The
// text is formatted into a fixed buffer first, so anything past 16383 bytes is cut off. errno is
// saved on entry and restored after printing, so a caller can still test it after logging.
extern "C" void log_mesg(const char *file, int line, const char *keyword, int flags, const char *format, ...) {
    if (al_log_mesg_suppressed()) return;
    int saved_errno = errno;
    const char *level = (flags & LOG_WARNING) ? "Warning" : (flags & LOG_INFORMATION) ? "Information" : "Error";
    char text[16384];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fprintf(stderr, "\n******* S T A R T of %s message *******\n", level);
    fprintf(stderr, "Log message called from %s: #%d keyword: %s\n", file, line, keyword);
    fprintf(stderr, "Errno %d kfx_errno %d\n", saved_errno, kfx_errno);
    fprintf(stderr, "Log_mesg: %s\n", text);
    fprintf(stderr, "\n******* E N D of %s message *******\n", level);
    fflush(stderr);
    errno = saved_errno;
}
