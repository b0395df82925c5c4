// Checking formats that come from files, before they reach printf.
#include "al_1/al_format_check.h"

#include <cstring>

// Scans the format once for its single conversion: "%5.2f" gives 'f' if allowed has it, while
// "%d%d", plain text and a trailing "%" give 0.
char al_format_single_conversion(const char *format, const char *allowed) {
    if (format == nullptr || allowed == nullptr) return 0;
    char found = 0;
    for (const char *p = format; *p != '\0'; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p != '\0' && strchr("-+ #0", *p) != nullptr) ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9') ++p;
        }
        // The test for '\0' has to precede strchr, which would find the terminator of allowed.
        if (*p == '\0' || *p == 'n' || strchr(allowed, *p) == nullptr || found != 0) return 0;
        found = *p;
    }
    return found;
}
