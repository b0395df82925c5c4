// The error every part of the SQL engine throws: an SQLSTATE, the database layer's
// error number and a message (the number's text when none is given).
#pragma once

#include "sql/Common/SQLString.h"

class SQLException {
public:
    explicit SQLException(const char *state);
    SQLException(const char *state, int number);
    SQLException(const char *state, int number, const SQLString &message);
    explicit SQLException(int number);

    const char *GetSQLState() const { return SQLState; }
    int GetKFXError() const { return kfxError; }
    const SQLString *GetMessageText() const { return &message; }

private:
    char SQLState[6];
    int kfxError;
    SQLString message;
};
