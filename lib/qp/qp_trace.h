// The classic processor's trace writer and error report, shared by its modules.
#pragma once

#include <cstdarg>

// Trace bits of the processor's debug mask (the client resource kq_sql_trace).
constexpr int QP_TRACE_TOKENS = 0x01;
constexpr int QP_TRACE_TREE = 0x02;
constexpr int QP_TRACE_CONDITIONS = 0x10;
constexpr int QP_TRACE_EVALUATED = 0x20;
constexpr int QP_TRACE_ERRORS = 0x40;
constexpr int QP_TRACE_TIMES = 0x80;
constexpr int QP_TRACE_IGNORED = 0x100;
constexpr int QP_TRACE_DEPENDENCIES = 0x200;
constexpr int QP_TRACE_OPERATIONS = 0x400;
constexpr int QP_TRACE_PLAN = 0x10000;
constexpr int QP_TRACE_TIME_STAMPS = 0x20000;
constexpr int QP_TRACE_STREAM_FIELDS = 0x4000;

typedef void (*QpcErrorFn)(int line, const char *text);

extern "C" {

// The processor's debug mask.
extern int Qpc_debug;
// The line of the statement text that the lexer reads, passed with every error.
extern int Qpc_error_line;
// Errors reported through sql_error since the last qpc_reset_errors.
extern int Qpc_error_count;

// Writes three blanks per indent level (at most 129), then the text, to standard error;
// returns the indent.
int qpdump(int indent, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Counts the error, hands its text to the error callback and prints it when a trace bit is set.
void sql_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Installs the callback of sql_error (null: none); returns the previous one.
QpcErrorFn qpc_set_error_callback(QpcErrorFn fn);
void qpc_reset_errors(void);

}  // extern "C"

// An inconsistency the callers rule out: traced, and processing goes on as the caller says.
#define QP_ILLEGAL_CONDITION() qpdump(0, "Illegal condition at %s:%d\n", __FILE__, __LINE__)
