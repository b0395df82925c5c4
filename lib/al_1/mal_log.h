// The allocator log: the diagnostics file "<program>.<pid>.mlog" of memory reports and errors.
#pragma once

#include <cstdio>
#include <string>

// The log's path for the current environment (log directory, else the current directory).
std::string mal_log_compute_name();
// The path, computed once per process.
const char *mal_log_name();
// Opens the log for appending and writes the opening line; null when it cannot be opened.
FILE *mal_log_open();
void mal_log_close(FILE *log);
// Writes one formatted text to the log (when open) and to both line hooks.
void mal_log_write(FILE *log, const char *format, ...);
// The program name used in the log.
const char *mal_progname();
