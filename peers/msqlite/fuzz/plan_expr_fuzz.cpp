// Feeds arbitrary bytes to the translation of plan conditions and expressions and runs what
// translates against one row: a broken plan or a refusal is an exception, a run-time fault an
// SQLite error; nothing crashes.
#include "sql_expr.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>

namespace {

// Entry N is the type reported for column cN of the one-row table, so this order has to follow the
// CREATE TABLE below.
const SQLType kTypes[] = {JSQL_INTEGER,   JSQL_STRING, JSQL_REAL,          JSQL_DATE,
                          JSQL_TIMESTAMP, JSQL_RAW,    JSQL_INTERVAL_DAYS, JSQL_INTERVAL_SECONDS};

sqlite3 *database() {
    // Built on the first call and reused for later inputs; the engine functions are registered
    // before any translated SQL is prepared.
    static sqlite3 *db = [] {
        sqlite3 *d = nullptr;
        sqlite3_open(":memory:", &d);
        msqlite::register_engine_functions(d);
        sqlite3_exec(d,
                     "CREATE TABLE t(c0 INTEGER, c1 TEXT, c2 REAL, c3 INTEGER, c4 INTEGER, c5 BLOB, c6 INTEGER, c7 "
                     "INTEGER);"
                     "INSERT INTO t VALUES (7, 'ab ', 2.5, 738000, 1000000000, X'0102', 3, 60)",
                     nullptr, nullptr, nullptr);
        return d;
    }();
    return db;
}

msqlite::ExprScope scope() {
    msqlite::ExprScope s;
    s.column_ref = [](int, int column) {
        msqlite::SqlExpr e;
        // Column numbers wrap: 10 % 9 = 1 gives c1 as JSQL_STRING, while 8 and 17 give this array,
        // which fills elements and leaves sql empty.
        if (column % 9 == 8) {  // an array of three INTEGERs
            e.type.type = JSQL_INTEGER;
            e.type.depth = 3;
            e.elements = {"c0", "c6", "NULL"};
            return e;
        }
        e.sql = "c" + std::to_string(column % 9);
        e.type.type = kTypes[column % 9];
        return e;
    };
    s.parameter_ref = [](int32_t, const msqlite::OutType &type) {
        msqlite::SqlExpr e;
        e.sql = "NULL";
        e.type = type;
        // The cap keeps a huge depth from building a huge list: depth 3 yields three NULLs, depth
        // 1000 only four.
        if (type.depth > 1) e.elements.assign(size_t(std::min(type.depth, 4)), "NULL");
        return e;
    };
    s.subquery = [](msqlite::PlanReader &r) {
        r.bs4();
        msqlite::SqlQuery q;
        q.sql = "SELECT c0 AS o0 FROM t";
        q.columns = {msqlite::OutType{}};
        q.columns[0].type = JSQL_INTEGER;
        return q;
    };
    s.language_code = [](int) { return std::string("en_US"); };
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    msqlite::PlanReader r(data + 1, size - 1);
    msqlite::ExprScope s = scope();
    std::string sql;
    try {
        // The low bit of the first byte picks the translator, 0x03 a condition and 0x02 a value;
        // the bytes after it are the plan.
        sql = data[0] % 2 ? msqlite::translate_condition(r, s) : msqlite::translate_value(r, s).sql;
    } catch (const msqlite::BadRequest &) {
        return 0;
    } catch (const msqlite::NotRunnable &) {
        return 0;
    }
    // An array value can leave sql empty, with nothing to select.
    if (sql.empty()) return 0;
    sqlite3_stmt *st = nullptr;
    // SQL that does not prepare is passed over; st is then null, which sqlite3_finalize accepts.
    if (sqlite3_prepare_v2(database(), ("SELECT " + sql + " FROM t").c_str(), -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW) {
        }
    sqlite3_finalize(st);
    return 0;
}
