// Formats the reason, writes it to the log and to standard error, then aborts.
#include "sql/Abort/SQLAbort.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "al_1/log.h"

void SQLAbort(const char *file, int line, const char *format, ...) {
    char message[1028];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    log_mesg(file, line, "SQL", 0, "%s\n%s\n", "SQL processor stopped. Internal error:", message);
    std::fprintf(stderr, "SQL processor stopped in file %s, line %d.\nInternal error:\n%s\n", file, line, message);
    std::fflush(stderr);
    std::abort();
}
