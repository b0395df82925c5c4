// The SQL interface of a client linked without the SQL engine.
#include <gtest/gtest.h>

#include <functional>

#include "al_1/kfx_errno.h"
#include "dbc/dbc_sql.h"

namespace {

// Runs the listed entries of dbc_sql with mostly null arguments and checks that each returns its
// failure value and sets kfx_errno to 215. The lambdas hide the different signatures and failure
// values: a null pointer from parse and init_func, -1 from the others.
TEST(DbcSqlWithoutEngine, EveryCallFailsWith215) {
    char text[] = "SELECT a FROM t";
    const std::function<bool()> calls[] = {
        [&] { return dbc_sql.parse(text, 1, SQL_PARSE_ENGINE) == nullptr; },
        [] { return dbc_sql.wh_bind(nullptr, "1", SQL_BIND_INTEGER, 4, "") == -1; },
        [] { return dbc_sql.exec(nullptr, 0) == -1; },
        [] { return dbc_sql.fetch(nullptr) == -1; },
        [] { return dbc_sql.brk(nullptr) == -1; },
        [] { return dbc_sql.close(nullptr) == -1; },
        [] { return dbc_sql.set_rds_full(nullptr, 3) == -1; },
        [] { return dbc_sql.init_func(SQL_CALLBACK_ERROR, nullptr) == nullptr; },
        [] {
            int error = 0;
            char *message = nullptr;
            return dbc_sql.get_error(nullptr, &error, &message) == -1;
        },
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
        // Cleared before each call, so a 215 left by the call before cannot count for this one.
        kfx_errno = 0;
        EXPECT_TRUE(calls[i]()) << "call " << i;
        EXPECT_EQ(kfx_errno, 215) << "call " << i;
    }
}

}  // namespace
