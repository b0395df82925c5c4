// SQLException: the state is kept as exactly five characters.
#include "sql/Exception/SQLException.h"

#include <cstring>

#include "sql/Common/SQLRuntimeServices.h"

namespace {
constexpr int kGeneralSqlError = 304;
}

// The delegated constructor fills in the text of number 304, so the message is emptied again
// afterwards.
SQLException::SQLException(const char *state) : SQLException(state, kGeneralSqlError, SQLString()) {
    message = SQLString();
}

SQLException::SQLException(const char *state, int number) : SQLException(state, number, SQLString()) {}

SQLException::SQLException(const char *state, int number, const SQLString &text)
    : kfxError(number), message(text.Length() > 0 ? text : SQLString(SQLRuntime::ErrorText(number))) {
    // Clearing all six bytes and copying at most five keeps the state terminated: "HYS0012345"
    // becomes "HYS00".
    std::memset(SQLState, 0, sizeof SQLState);
    std::memcpy(SQLState, state, strnlen(state, sizeof SQLState - 1));
}

// Does not consult the SQLExKFXError map: 306 gives QP999 here but 22012 there.
SQLException::SQLException(int number) : SQLException("QP999", number) {}
