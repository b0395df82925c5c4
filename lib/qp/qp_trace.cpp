// The trace writer and the error report of the classic processor.
#include "qp/qp_trace.h"

#include <cstdio>

#include "qp/qpc_tree.h"

extern "C" {
// Keeps the process-wide debug mask, error count and line that the writers below share. An error
// passes through sql_error, which counts it, formats it, and gives it to the installed callback
// together with the current line.
int Qpc_debug = 0;
int Qpc_error_count = 0;
int Qpc_error_line = 0;
}

namespace {
void undefined_error_function(int, const char *) { fprintf(stderr, "Function SQL_FUNC_ERROR not defined\n"); }
QpcErrorFn g_error_callback = undefined_error_function;
constexpr int kMaxIndentBlanks = 129;
}  // namespace

extern "C" int qpdump(int indent, const char *format, ...) {
    if (indent > 0) {
        int blanks = indent * 3;
        // 129 blanks are 43 levels; level 50 would ask for 150 and is cut to 129.
        if (blanks > kMaxIndentBlanks) blanks = kMaxIndentBlanks;
        fprintf(stderr, "%*s", blanks, "");
    }
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    return indent;
}

extern "C" void sql_error(const char *format, ...) {
    ++Qpc_error_count;
    // A quiet handle still counts the error, so callers that test the count see it, but no text
    // goes out.
    if (Qpc_top != nullptr && (Qpc_top->flags & SQLID_QUIET)) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (g_error_callback != nullptr) g_error_callback(Qpc_error_line, text);
    if (Qpc_debug != 0) fprintf(stderr, "%s\n", text);
}

extern "C" QpcErrorFn qpc_set_error_callback(QpcErrorFn fn) {
    QpcErrorFn previous = g_error_callback;
    g_error_callback = fn;
    return previous;
}

extern "C" void qpc_reset_errors(void) { Qpc_error_count = 0; }
