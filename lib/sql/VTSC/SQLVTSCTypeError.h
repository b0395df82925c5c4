// The type-conflict errors that name the expected type.
#pragma once

#include "sql/include/SQLBasicTypes.h"

// Throws SQLExSyntaxError(state, prefix + the name of type + " expected", line).
[[noreturn]] void SQLVTSCThrowTypeExpected(const char *state, const char *prefix, SQLType type, int line);
// Throws SQLExSyntaxError(state, message, line).
[[noreturn]] void SQLVTSCThrowSyntax(const char *state, const char *message, int line);
