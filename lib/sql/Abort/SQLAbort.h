// The SQL engine's stop for internal impossibilities: logs where and why, then aborts.
#pragma once

[[noreturn]] void SQLAbort(const char *file, int line, const char *format, ...) __attribute__((format(printf, 3, 4)));

// Callers name their own source position.
#define SQL_ABORT(...) SQLAbort(__FILE__, __LINE__, __VA_ARGS__)
