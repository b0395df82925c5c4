// The classic parser: set-based reads of a table cursor and a joined query, parsed into the
// classic tree over a small dictionary, against sqlite3_prepare_v2 of the equivalent SQL.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

#include "qp/classic_sql.h"
#include "qp/fuzz/classic_dictionary.h"
#include "temp_dir.h"

namespace {

// Two queries, each written in the classic dialect and in SQL, are parsed over and over without
// being executed. Each pass also releases what it parsed, so both sides are timed for the full
// life of a statement. The dictionary and the SQLite schema are set up before the timed loops.
const char *const kSetRead =
    "SELECT T.* FROM pxcus010 T WHERE T.ckey > { :1, :2 } ORDER BY T.name, T.cusno AS SET WITH 3 ROWS";
// The row-value comparison goes by name first and by cusno on equal names: after ('b', 5) come
// ('b', 6) and ('c', 1). LIMIT 3 stands for the classic set of 3 rows.
const char *const kSetReadSql =
    "SELECT * FROM pxcus010 T WHERE (T.name, T.cusno) > (?1, ?2) ORDER BY T.name, T.cusno LIMIT 3";
const char *const kJoin =
    "select x.name, o.ordno, o.status from pxcus010 x, pxord400 o where o.cusno = x.cusno and "
    "o.status in (pxstatus.open) and x.name like 'a' order by x.name, o.ordno";
const char *const kJoinSql =
    "SELECT x.name, o.ordno, o.status FROM pxcus010 x, pxord400 o WHERE o.cusno = x.cusno AND "
    "o.status IN (1) AND x.name REGEXP '^a$' ORDER BY x.name, o.ordno";

void quiet(const char *) {}

struct Dictionary {
    zamo_test::TempDir root;
    Dictionary() { classic_start_dictionary(root.path(), UXSCONVERT_DIR, quiet); }
};

void classic_parse(benchmark::State &state, const char *text) {
    static Dictionary dictionary;
    std::string buffer = text;
    for (auto _ : state) {
        SqlId *id = classic_sql_parse(buffer.data(), 1, 0);
        if (id == nullptr) {
            state.SkipWithError("classic parse failed");
            return;
        }
        classic_sql_close(id);
    }
}

// SQLite has the REGEXP operator but no function behind it, so preparing kJoinSql would fail
// without this one. The constant result does no harm, since the statement is never stepped.
void regexp(sqlite3_context *context, int, sqlite3_value **) { sqlite3_result_int(context, 1); }

void sqlite_prepare(benchmark::State &state, const char *sql) {
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_create_function(db, "regexp", 2, SQLITE_UTF8, nullptr, regexp, nullptr, nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE pxcus010 (cusno INTEGER, name TEXT, code TEXT, PRIMARY KEY (cusno));"
                 "CREATE INDEX pxcus010_2 ON pxcus010 (name, cusno);"
                 "CREATE TABLE pxord400 (ordno INTEGER PRIMARY KEY, cusno INTEGER, status INTEGER);",
                 nullptr, nullptr, nullptr);
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            // Leaves the loop instead of returning, so that the database is still closed.
            break;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
}

}  // namespace

BENCHMARK_CAPTURE(classic_parse, set_read, kSetRead);
BENCHMARK_CAPTURE(sqlite_prepare, set_read, kSetReadSql);
BENCHMARK_CAPTURE(classic_parse, join, kJoin);
BENCHMARK_CAPTURE(sqlite_prepare, join, kJoinSql);
