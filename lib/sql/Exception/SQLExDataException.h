// The standard data exceptions (class 22) and the cardinality violation (21000).
#pragma once

#include "sql/Exception/SQLException.h"

// A handler for this class catches the 22xxx classes below as well, but not
// SQLExCardinalityViolation, which derives directly from SQLException.
class SQLExDataException : public SQLException {
public:
    // Gives the general state of the class; the number still selects the message text.
    explicit SQLExDataException(int number) : SQLException("22000", number) {}

protected:
    // Protected, so that a state of its own comes with a subclass.
    SQLExDataException(const char *state, int number) : SQLException(state, number) {}
};

// Number 205 has no entry in the SQLExKFXError map: made there, it would carry QP999 instead of
// 22008.
class SQLExDEDatetimeFieldOverflow : public SQLExDataException {
public:
    SQLExDEDatetimeFieldOverflow() : SQLExDataException("22008", 205) {}
};

// State and number form the same pair as in the SQLExKFXError map, so the two have to change
// together.
class SQLExDEDivisionByZero : public SQLExDataException {
public:
    SQLExDEDivisionByZero() : SQLExDataException("22012", 306) {}
};

class SQLExDEStringDataRightTruncation : public SQLExDataException {
public:
    SQLExDEStringDataRightTruncation() : SQLExDataException("22001", 307) {}
};

class SQLExDESubstringError : public SQLExDataException {
public:
    SQLExDESubstringError() : SQLExDataException("22011", 309) {}
};

class SQLExDETrimError : public SQLExDataException {
public:
    SQLExDETrimError() : SQLExDataException("22027", 317) {}
};

class SQLExDEStringDataLengthMismatch : public SQLExDataException {
public:
    SQLExDEStringDataLengthMismatch() : SQLExDataException("22026", 315) {}
};

class SQLExCardinalityViolation : public SQLException {
public:
    SQLExCardinalityViolation() : SQLException("21000", 310) {}
};
