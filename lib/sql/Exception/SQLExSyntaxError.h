// An error in a statement's text or meaning, with the line where it was found.
#pragma once

#include "sql/Exception/SQLException.h"

class SQLExSyntaxError : public SQLException {
public:
    SQLExSyntaxError(const char *state, const SQLString &message, int line);
    int GetLineNumber() const { return lineNumber; }

private:
    int lineNumber;
};
