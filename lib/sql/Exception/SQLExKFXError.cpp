// The numbers that have a standard SQLSTATE of their own.
#include "sql/Exception/SQLExKFXError.h"

namespace {
struct NumberState {
    int number;
    const char *state;
};
constexpr NumberState kNumberStates[] = {
    {306, "22012"}, {307, "22001"}, {309, "22011"}, {310, "21000"}, {317, "22027"}, {319, "22019"}, {325, "22025"},
};
}  // namespace

const char *SQLExKFXError::StateOfNumber(int number) {
    for (const auto &entry : kNumberStates)
        if (entry.number == number) return entry.state;
    return "QP999";
}

SQLExKFXError::SQLExKFXError(int number) : SQLException(StateOfNumber(number), number) {}
