// SQLite's plan of a statement, for the tests that check a key condition searches an index.
#pragma once
#include <sqlite3.h>

#include <string>

namespace msqlite::test {

// The steps of EXPLAIN QUERY PLAN of `sql` on `db`, each followed by "; ", then the text in
// parentheses; SQLite's error instead of the steps when it refuses the text.
inline std::string query_plan(sqlite3 *db, const std::string &sql) {
    sqlite3_stmt *st = nullptr;
    std::string steps;
    if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr) != SQLITE_OK)
        steps = sqlite3_errmsg(db);
    while (st && sqlite3_step(st) == SQLITE_ROW)
        steps += reinterpret_cast<const char *>(sqlite3_column_text(st, 3)) + std::string("; ");
    sqlite3_finalize(st);
    return steps + "(" + sql + ")";
}

// Whether the plan's steps search an index and scan no table (the plan's text left out).
inline bool searches_only(const std::string &plan) {
    std::string steps = plan.substr(0, plan.rfind("; (") + 1);
    return steps.find("SEARCH") != std::string::npos && steps.find("SCAN") == std::string::npos;
}

}  // namespace msqlite::test
