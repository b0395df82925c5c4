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

typedef void (*LogHook)(const char *text);
typedef void (*LogLockHook)(void);
typedef void (*LogExtraInfoCallBack)(char *buffer, int size);

extern "C" {

// Writes one framed message; never fails and keeps errno.
void log_mesg(const char *file, int line, const char *keyword, int flags, const char *format, ...)
    __attribute__((format(printf, 5, 6)));

// A block written in parts: the opening lines, then log_printf texts, then the END line.
void log_start_mesg(const char *file, int line, const char *keyword, int flags);
void log_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void log_stop_mesg(void);

// Default destinations; returns the previous ones.
int log_set_dest(int dest);
// The first also sets or clears LOG_CALL_HOOK in the default destinations.
void log_set_log_hook(LogHook hook);
void log_set_hook(LogHook hook);
void log_mesg_set_lock_unlock(LogLockHook lock, LogLockHook unlock);
void SetExtraLogInfoCallBack(LogExtraInfoCallBack callback);

// Reopens standard error on a file (mode "w" when none is given); a null path closes it.
int redirect_stderr_for_trace(const char *path, const char *mode);
// QVE_LOG when set and not empty, else <root>/log.
const char *get_qve_log(void);
// The log file and its rotation path: <log directory>/log.<program> and olg.<program>.
const char *log_get_path(void);
const char *log_get_rotation_path(void);
// Sets both paths for a program; with reset 0 a path already set is kept.
void log_set_paths(const char *program, int reset);
// Opens the log file (removing LOG_DEST_FILE from the defaults when that fails).
void log_open_file(void);

void log_no_default_mail(void);
void DbgMsg(int level);
int crash_notification(int argument);
int log_stack_trace(void);
int log_send_mail(const char *text);

}  // extern "C"

// Convenience for callers: the source position comes from the call site.
#define LOG_MESG(keyword, flags, ...) log_mesg(__FILE__, __LINE__, (keyword), (flags), __VA_ARGS__)
