// The type-conflict errors that name the expected type.
#include "sql/VTSC/SQLVTSCTypeError.h"

#include "sql/Common/SQLEnumNames.h"
#include "sql/Exception/SQLExSyntaxError.h"

// Builds and throws the syntax errors of the type checks; prefix must end in a space, because the
// type name is appended to it directly.
void SQLVTSCThrowTypeExpected(const char *state, const char *prefix, SQLType type, int line) {
    throw SQLExSyntaxError(state, SQLString(prefix) + SQLString(SQLGetTypeName(type)) + SQLString(" expected"), line);
}

void SQLVTSCThrowSyntax(const char *state, const char *message, int line) {
    throw SQLExSyntaxError(state, SQLString(message), line);
}
