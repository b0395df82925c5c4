// One diagnostic record of a statement: SQLSTATE, native error, message and line.
#pragma once

#include "sql/Common/SQLString.h"

class SQLDiagRec {
public:
    SQLDiagRec() = default;
    SQLDiagRec(const char *state, long nativeError, const SQLString &message, int lineNumber);

    void SetState(const char *state);

    char sqlState[6] = {};
    long nativeError = 0;
    SQLString message;
    int lineNumber = 0;
};
