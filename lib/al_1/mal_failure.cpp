// The allocator's fatal paths (memory errors, exhausted memory) and the low-memory warning.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "al_1/log.h"
#include "al_1/mal_log.h"
#include "al_1/mal_report.h"
#include "al_1/mal_state.h"

namespace {

constexpr size_t MB = size_t{1} << 20;

// Standard error without buffering: the heap may be unusable.
void raw_stderr(const char *text) {
    size_t n = strlen(text);
    while (n > 0) {
        // write may take only part of the text, so the loop goes on with the rest; an error ends
        // it silently.
        ssize_t w = write(2, text, n);
        if (w <= 0) return;
        text += w;
        n -= static_cast<size_t>(w);
    }
}

}  // namespace

// Does not return. The log and the help report come before the short message, which only names the
// log file, and before abort.
void mal_memory_error(const char *file, int line, const char *text) {
    FILE *log = mal_log_open();
    mal_log_write(log, "%s:%d ERROR:%s", file, line, text);
    mal_log_close(log);
    m_help_ex(7, file, line, "%s", text);
    char message[1200];
    snprintf(message, sizeof message, "%s:%d: Memory error - more information is in file \"%s\"\n", file, line,
             mal_log_name());
    raw_stderr(message);
    abort();
}

// Does not return, and mal_sys_get depends on that: it uses the region pointer right after the
// call.
void mal_no_memory(int err, size_t size, bool first_time, void *ret) {
    char message[256];
    snprintf(message, sizeof message, "sbrk errno: %d size %lu first_time %d brk_ret %p\r\n", err,
             static_cast<unsigned long>(size), first_time ? 1 : 0, ret);
    raw_stderr(message);
    raw_stderr("sbrk errno: most possible no more space\r\n");
    m_help_ex(8, __FILE__, __LINE__, "no more memory");
    log_mesg(__FILE__, __LINE__, "memory", 0, "No more memory available!");
    abort();
}

void mal_negative_request() {
    raw_stderr("allocate negative\r\n");
    abort();
}

void mal_check_low_memory(size_t room_after) {
    // With mal_low_memory_mb at 64, the warning comes when fewer than 67,108,864 bytes would
    // remain.
    if (mal_low_memory_mb == 0 || room_after >= mal_low_memory_mb * MB) return;
    log_mesg(__FILE__, __LINE__, "malloc", LOG_CALL_HOOK, "WARNING: Running low on memory\n");
    if (MalHookFn xml = mal_state.error_hook_xml) {
        // Cleared before the call, so an allocation inside the hook cannot enter it again. The
        // threshold stays, so the next low check warns through error_hook.
        mal_state.error_hook_xml = nullptr;
        xml("Running low on memory");
        return;
    }
    if (mal_state.error_hook) mal_state.error_hook("Running low on memory");
    // From here on the check returns at once, until the threshold is set again.
    mal_low_memory_mb = 0;
}
