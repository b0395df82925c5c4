// Test fixture: statements prepared over a small dictionary, with the statement cache and
// soft-close settings read afresh per test and a clock the test sets.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Schema/tests/SQLDictionaryDouble.h"
#include "sql/Statement/SQLStatement.h"

class StatementTest : public testing::Test {
protected:
    StatementTest() {
        dictionary.Table(tableT).Table(tableU);
        SQLStatement::ResetStaticsForTest();
        SQLStatement::SetClock(fakeClock);
        now = 1000;
    }
    ~StatementTest() override {
        SQLStatement::ResetStaticsForTest();
        SQLRuntime::ClientResources() = SQLRuntime::ClientResourceValues();
    }
    static void settings(int cacheSize, int softCloseDelay) {
        SQLRuntime::ClientResources().kelo_sql_stmt_cache_size = cacheSize;
        SQLRuntime::ClientResources().kelo_sql_soft_close_delay = softCloseDelay;
    }
    // "SQLSTATE message" of record 1, or "" when there is none.
    static std::string firstRecord(SQLStatement &statement, int *line = nullptr) {
        char state[6] = "";
        char message[512] = "";
        long native = 0;
        if (statement.GetDiagRec(1, state, &native, message, sizeof message, nullptr, line) != 0) return "";
        return std::string(state) + " " + message;
    }
    static std::time_t fakeClock(std::time_t *) { return now; }

    static inline std::time_t now = 0;
    static constexpr const SQLDDColumn colA{"a", 1, 4, 1, 0, 0, nullptr};
    static constexpr const SQLDDColumn colB{"b", 6, 10, 1, 0, 4, nullptr};
    static constexpr const SQLDDColumn *const cols[] = {&colA, &colB};
    static constexpr const SQLDDTable tableT{"t", cols, 2, {nullptr, nullptr}, nullptr};
    static constexpr const SQLDDTable tableU{"u", cols, 2, {nullptr, nullptr}, nullptr};
    SQLDictionaryDouble dictionary;
};
