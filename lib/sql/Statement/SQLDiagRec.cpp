// The state is copied up to its NUL, at most five characters.
#include "sql/Statement/SQLDiagRec.h"

#include <cstring>

SQLDiagRec::SQLDiagRec(const char *state, long error, const SQLString &text, int line)
    : nativeError(error), message(text), lineNumber(line) {
    SetState(state);
}

void SQLDiagRec::SetState(const char *state) {
    std::strncpy(sqlState, state, 5);
    sqlState[5] = '\0';
}
