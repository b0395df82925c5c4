// The allocator log file: its name, opening and the line writer with its two hooks.
#include "al_1/mal_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <ctime>

#include "al_1/mal_report.h"
#include "al_1/process_identity.h"
#include "al_1/qve_roots.h"

namespace {

// Diagnostics are appended to a per-process log file and passed to up to two hooks. The path is
// worked out from the environment on first use and then kept. A caller opens the log, writes
// through mal_log_write and closes it; a null log is accepted throughout, so the hooks still
// receive the text when the file cannot be opened.
MalHookFn line_hook;
MalHookFn line_hook_std;

std::string log_directory() {
    if (const char *dir = getenv("QVE_LOG"); dir && *dir) return dir;
    const char *root = getenv("QVE");
    if (!root) root = get_qve_ex(2);
    return std::string(root ? root : "/usr/qve") + "/log";
}

}  // namespace

const char *mal_progname() {
    const char *name = log_get_progname();
#ifdef _WIN32
    return name && *name ? name : "";
#else
    return name && *name ? name : program_invocation_short_name;
#endif
}

std::string mal_log_compute_name() {
    char base[512];
    snprintf(base, sizeof base, "%s.%d.%s", mal_progname(), static_cast<int>(getpid()), "mlog");
    std::string dir = log_directory();
    // Without full access to the directory the bare name is used, which lands in the current
    // directory.
    if (access(dir.c_str(), R_OK | W_OK | X_OK) != 0) return base;
    return dir + "/" + base;
}

const char *mal_log_name() {
    static const std::string name = mal_log_compute_name();
    return name.c_str();
}

FILE *mal_log_open() {
    // Opening the log must not disturb the errno of the code being diagnosed.
    int saved = errno;
    FILE *log = fopen(mal_log_name(), "a");
    if (log) {
        time_t now = time(nullptr);
        char when[64] = "";
#ifdef _WIN32
        ctime_s(when, sizeof when, &now);
#else
        ctime_r(&now, when);
#endif
        // ctime text ends in a newline after 24 characters; the precision cuts it off.
        fprintf(log, "%s %.*s:\n", mal_progname(), 24, when);
    }
    errno = saved;
    return log;
}

void mal_log_close(FILE *log) {
    if (log) fclose(log);
}

void mal_log_write(FILE *log, const char *format, ...) {
    char line[4096];
    va_list args;
    va_start(args, format);
    // Longer texts are cut to 4095 characters.
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (log) fputs(line, log);
    if (line_hook) line_hook(line);
    if (line_hook_std) line_hook_std(line);
}

extern "C" MalHookFn m_help_hook(MalHookFn fn) {
    MalHookFn old = line_hook;
    line_hook = fn;
    return old;
}

extern "C" MalHookFn m_help_hook_std(MalHookFn fn) {
    MalHookFn old = line_hook_std;
    line_hook_std = fn;
    return old;
}
