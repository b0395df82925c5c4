// A database-layer error number turned into an exception; the SQLSTATE follows from the number.
#pragma once

#include "sql/Exception/SQLException.h"

class SQLExKFXError : public SQLException {
public:
    explicit SQLExKFXError(int number);
    // "QP999" for every number without a standard state of its own.
    static const char *StateOfNumber(int number);
};
