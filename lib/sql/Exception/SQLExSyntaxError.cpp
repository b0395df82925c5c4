// Syntax and semantic errors carry the database layer's number 302.
#include "sql/Exception/SQLExSyntaxError.h"

SQLExSyntaxError::SQLExSyntaxError(const char *state, const SQLString &message, int line)
    : SQLException(state, 302, message), lineNumber(line) {}
