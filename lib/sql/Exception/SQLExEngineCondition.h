// Internal conditions of the execution tree and the driver access (state QP999 or QP511).
// The three with a reason leave a trace line when they are made.
#pragma once

#include "sql/Exception/SQLException.h"

class SQLExUnknownNetWorkToken : public SQLException {
public:
    explicit SQLExUnknownNetWorkToken(const SQLString &message) : SQLException("QP511", 511, message) {}
};

class SQLExUnsupported : public SQLException {
public:
    explicit SQLExUnsupported(const SQLString &reason);
};

class SQLExReprepareRequested : public SQLException {
public:
    explicit SQLExReprepareRequested(const SQLString &reason);
};

class SQLExInvalidExecTree : public SQLException {
public:
    explicit SQLExInvalidExecTree(const SQLString &reason);
};
