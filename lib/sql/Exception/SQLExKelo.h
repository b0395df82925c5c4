// The processor's own errors (class QP0): row-buffer files and parameter binding.
#pragma once

#include "sql/Exception/SQLException.h"

// Catching this class covers the file and parameter errors below too, each of which has a fixed
// state and number.
class SQLExKelo : public SQLException {
public:
    // Any other number goes out under the general state QP000, with the number's text as message.
    explicit SQLExKelo(int number) : SQLException("QP000", number) {}

protected:
    SQLExKelo(const char *state, int number) : SQLException(state, number) {}
};

class SQLExFileIOError : public SQLExKelo {
public:
    SQLExFileIOError() : SQLExKelo("QP020", 311) {}
};

class SQLExInvalidParameterType : public SQLExKelo {
public:
    SQLExInvalidParameterType() : SQLExKelo("QP010", 312) {}
};

class SQLExZeroLengthRawBound : public SQLExKelo {
public:
    SQLExZeroLengthRawBound() : SQLExKelo("QP011", 316) {}
};
