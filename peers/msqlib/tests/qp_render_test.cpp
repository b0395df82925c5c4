// msqlib's query processor: run-time conditions translated by the engine's bridge, asking
// the renderer's own answers, rendered and run by SQLite with msqlite's functions over one
// row, so that the row is selected exactly when the engine would select it; and what the
// renderer has no form for is refused before a structure is built.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "engine_functions.h"
#include "qp_render.h"
#include "sql/NetWork/SQLDriverLibraryHooks.h"
#include "sql/RowSource/RSQDBFetch/SQLColumnRef2QDBColumnIdMap.h"
#include "sql/RowSource/RSQDBFetch/SQLRSFetchParameters.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCArithmetic.h"
#include "sql/RowSource/SC/SQLRSSCBetween.h"
#include "sql/RowSource/SC/SQLRSSCComparison.h"
#include "sql/RowSource/SC/SQLRSSCConstants.h"
#include "sql/RowSource/SC/SQLRSSCInSet.h"
#include "sql/RowSource/SC/SQLRSSCIsNull.h"
#include "sql/RowSource/SC/SQLRSSCLike.h"
#include "sql/RowSource/SC/SQLRSSCNot.h"
#include "sql/RowSource/tests/SQLRSTestSupport.h"
#include "tests/query_plan.h"

namespace {

using namespace rstest;

using msqlib::qp::ColumnRecord;

// The row: c0 INTEGER 2147483647, c1 STRING 'ab', c2 REAL 2.5, c3 a nullable INTEGER NULL.
const char *const kRow = "(SELECT 2147483647 AS c0, 'ab' AS c1, 2.5 AS c2, NULL AS c3)";
// Entry i is the type of column c<i> in kRow; SetUp gives the same types to the column records.
const SQLType kTypes[] = {JSQL_INTEGER, JSQL_STRING, JSQL_REAL, JSQL_INTEGER};

// Only c3 is declared nullable, in step with kRow, where it is the one column holding NULL.
SQLRSSCValueExpr *column(int i) { return Col(i, SQLColumnDescriptor("", kTypes[i], i == 3 ? TV_TRUE : TV_FALSE, 1)); }
SQLRSSCSearchCond *both(SQLRSSCSearchCond *a, SQLRSSCSearchCond *b) { return new SQLRSSCAnd(a, b); }

// Stands for the server-property record, read as 32-bit words. Being static it starts as zeros, so
// every property that SetUp does not set reads as 0.
uint32_t properties[64];
const void *property() { return properties; }
// Gives the bridge's hook the renderer's own Supported answer, so that what the bridge accepts and
// what Render can write come from one place.
int supports(int op, _qp_operand *l, _qp_operand *r) { return msqlib::qp::Supported(op, l, r); }

// A case goes through queryWith, params.Bind, Render and run, in that order. The query and its
// nodes are allocated under the memory id; the column records and the table source are members,
// and the query only points at them.
class QPRenderTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("QVE_SHLIB", UXSCONVERT_LIBRARY_DIR, 0);
        // Word 4 lies at byte 4 * 4 = 0x10, the place of maxBindString in msqlib::ServerProperty.
        properties[4] = 1000;  // the bind limit
        Vozizada_supports_operator = supports;
        Vozizada_get_server_property = property;
        // The nodes and structures that queryWith builds are allocated under this id, and TearDown
        // gives it back. Zero means that no id was obtained, so the test stops there.
        id = mem_alloc_id("qp render test", 1024);
        ASSERT_NE(id, 0);
        // The names c0 to c3 have to match the columns of kRow and of the table v, because they
        // end up in the rendered SQL.
        for (int i = 0; i < 4; ++i) {
            records[i] = ColumnRecord{{.length = 4}, kTypes[i]};
            std::snprintf(records[i].dbs.name, sizeof records[i].dbs.name, "c%d", i);
        }
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        msqlite::register_engine_functions(db);
    }
    // Both hooks are cleared because they are process-wide and would otherwise still point at this
    // test's functions.
    void TearDown() override {
        sqlite3_close(db);
        mem_free_id(id);
        Vozizada_supports_operator = nullptr;
        Vozizada_get_server_property = nullptr;
    }

    // The query of the row with the condition's nodes, or null when the bridge refused it.
    _qps_query *queryWith(const SQLRSSCSearchCond &condition) {
        // Builds the smallest query Render can work on: one table, one selected column and the
        // condition. The selected column is c0, which is why every rendered statement starts with
        // SELECT q1.c0.
        SQLColumnRef2QDBColumnIdMap map;
        auto *query = QPSNew<_qps_query>(id);
        // The memory is zeroed because only a few fields are set below and the rest have to read
        // as empty.
        std::memset(query, 0, sizeof *query);
        query->tables = QPSNew<_qps_table>(id);
        std::memset(query->tables, 0, sizeof *query->tables);
        query->tables->library = &source;
        query->columns = static_cast<_qps_column **>(QPSAlloc(sizeof(void *), id));
        query->columns[0] = QPSNew<_qps_column>(id);
        *query->columns[0] = _qps_column{query->tables, &records[0].dbs, 0, 0, 0};
        query->column_count = 1;
        auto *ids = new SQLQDBColumnId[4];
        // One id per column, in index order, so that column(i) in the condition resolves to
        // records[i] of this query's table.
        for (int i = 0; i < 4; ++i) ids[i].SetSQLQDBId(query->tables, &records[i].dbs, 0, 0);
        map.PushMap(4, ids);
        _qp_expr_node *nodes = condition.createQPexprnode(&map, &params, id);
        // A null result from the bridge means a refusal. The half-built query is then released
        // here, so a caller frees only a query it actually received.
        if (!nodes || !QPSPrependConditions(query, nodes, id)) {
            freeQPsubquery(query);
            return nullptr;
        }
        return query;
    }
    // "1" when SQLite selects the row, "0" when not, else its error.
    std::string run(const msqlib::qp::Statement &statement) {
        // The bind list follows the order of the question marks, and SQLite numbers parameters
        // from 1, hence the increment before each use.
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, statement.sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
        int n = 0;
        for (const _qps_bind *bind : statement.binds) {
            const _qp_operand *v = bind->value;
            // A long lies in the operand itself, a double behind a pointer to its record, and a
            // string is read up to its terminating zero. SQLITE_TRANSIENT makes SQLite take its
            // own copy. Any other kind is bound as NULL.
            if (v->kind == QP_LONG)
                sqlite3_bind_int64(st, ++n, v->value.lng);
            else if (v->kind == QP_DOUBLE)
                sqlite3_bind_double(st, ++n, static_cast<const _qp_double_rec *>(v->value.ptr)->value);
            else if (v->kind == QP_STRING)
                sqlite3_bind_text(st, ++n, v->value.str, -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(st, ++n);
        }
        const int rc = sqlite3_step(st);
        // A WHERE clause that is false or unknown yields no row, so both give "0"; that is how the
        // NULL rows below are decided.
        std::string out = rc == SQLITE_ROW ? "1" : rc == SQLITE_DONE ? "0" : sqlite3_errmsg(db);
        sqlite3_finalize(st);
        return out;
    }

    MalId id = 0;
    ColumnRecord records[4];
    msqlib::qp::TableSource source{"r", 1, 1};
    SQLRSFetchParameters params;
    sqlite3 *db = nullptr;
};

// Constants become question marks, so the expected text holds no values and the result shows that
// they were bound in the right order. Adding 1 to c0 wraps to -2147483648, which is below 0, so
// the row is selected; 2.5 - 1 is 1.5, not 1, so it is not. NOT over an AND turns into an OR of
// opposite comparisons, and c0 <> 1 alone makes it true.
TEST_F(QPRenderTest, ConditionsRunAsTheEngineDecidesThem) {
    struct Row {
        const char *name;
        std::function<SQLRSSCSearchCond *()> node;
        const char *where;  // the rendered conditions
        const char *selected;
    } rows[] = {
        {"integer add wraps in 32 bits", [] { return Cmp(new SQLRSSCAdd(column(0), Int(1)), SQL_COMP_LT, Int(0)); },
         "((((((q1.c0)+(?)) + 2147483648) & 4294967295) - 2147483648)<?)", "1"},
        {"real arithmetic", [] { return Cmp(new SQLRSSCSubtract(column(2), Int(1)), SQL_COMP_EQ, Int(1)); },
         "(eng_real(1,q1.c2,?)=?)", "0"},
        {"zero divisor", [] { return Cmp(new SQLRSSCDivide(column(0), Int(0)), SQL_COMP_GT, Int(1)); },
         "(eng_div(q1.c0,?)>?)", "[22012/"},
        {"modulo", [] { return Cmp(new SQLRSSCModulo(column(0), Int(10)), SQL_COMP_EQ, Int(7)); },
         "(eng_mod(q1.c0,?)=?)", "1"},
        {"padded equality", [] { return Cmp(column(1), SQL_COMP_EQ, Str("ab  ")); },
         "((q1.c1 COLLATE msq_str)=(? COLLATE msq_str))", "1"},
        {"the empty string is one blank", [] { return Cmp(column(1), SQL_COMP_GT, Str("")); },
         "((q1.c1 COLLATE msq_str)>(? COLLATE msq_str))", "1"},
        {"string order", [] { return Cmp(column(1), SQL_COMP_LT, Str("b")); },
         "((q1.c1 COLLATE msq_str)<(? COLLATE msq_str))", "1"},
        {"NOT (a = 1 AND b = 'x') is an OR of the opposites",
         [] {
             return new SQLRSSCNot(both(Cmp(column(0), SQL_COMP_EQ, Int(1)), Cmp(column(1), SQL_COMP_EQ, Str("x"))));
         },
         "((q1.c0<>?) OR ((q1.c1 COLLATE msq_str)<>(? COLLATE msq_str)))", "1"},
        {"NOT BETWEEN",
         [] { return new SQLRSSCNot(new SQLRSSCBetween(Exprs({column(0)}), Exprs({Int(0)}), Exprs({Int(5)}))); },
         "NOT((q1.c0>=?) AND (q1.c0<=?))", "1"},
        {"IN list",
         [] {
             return new SQLRSSCInSet(column(0), Exprs({Int(1), Int(2147483647)}));
         },
         "(q1.c0 IN (?,?))", "1"},
        {"a NULL column compares unknown", [] { return Cmp(column(3), SQL_COMP_EQ, Int(1)); }, "(q1.c3=?)", "0"},
        {"and so does its negation", [] { return new SQLRSSCNot(Cmp(column(3), SQL_COMP_EQ, Int(1))); }, "(q1.c3<>?)",
         "0"},
        // An IS NULL is an OR list of its null generators' leaves.
        {"IS NULL", [] { return new SQLRSSCIsNull(column(3)); }, "((q1.c3 IS NULL))", "1"},
        {"IS NULL of a column holding a value", [] { return new SQLRSSCIsNull(column(0)); }, "((q1.c0 IS NULL))", "0"},
        {"IS NOT NULL of a sum: neither operand NULL",
         [] { return new SQLRSSCNot(new SQLRSSCIsNull(new SQLRSSCAdd(column(0), column(3)))); },
         "(q1.c3 IS NOT NULL) AND (q1.c0 IS NOT NULL)", "0"},
    };
    for (const Row &row : rows) {
        std::unique_ptr<SQLRSSCSearchCond> node(row.node());
        _qps_query *query = queryWith(*node);
        ASSERT_NE(query, nullptr) << row.name;
        // Runs before the statement's bind values are used; params is the object that was passed
        // to the bridge with the condition.
        params.Bind();
        // The callback supplies the FROM text for the table, here the one-row subquery in place of
        // a stored table.
        const msqlib::qp::Statement statement =
            msqlib::qp::Render(query, [](const msqlib::qp::TableSource &) { return std::string(kRow); });
        EXPECT_EQ(statement.sql, std::string("SELECT q1.c0 FROM ") + kRow + " AS q1 WHERE " + row.where) << row.name;
        // A prefix test, so that the zero-divisor row can name just the start of the error
        // message.
        EXPECT_EQ(run(statement).rfind(row.selected, 0), 0u) << row.name << ": " << run(statement);
        freeQPsubquery(query);
        // All rows share one params object, so it is put back to zero marks before the next
        // condition is translated.
        params.Restore({0, 0, 0, 0});
    }
}

// String comparisons search a string key's index, which msqlite keeps in the string collation.
TEST_F(QPRenderTest, StringComparisonsSearchAStringKeyIndex) {
    // The index has the collation that the rendered comparisons name; SQLite would not search it
    // for a comparison under another collation.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE v(c0 INTEGER, c1 TEXT, c2 REAL, c3 INTEGER);"
                           "CREATE INDEX v_x ON v(c1 COLLATE msq_str)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The constants reach SQLite as parameters here, so the plan has to use the index without
    // knowing the values.
    const std::function<SQLRSSCSearchCond *()> nodes[] = {
        [] { return Cmp(column(1), SQL_COMP_EQ, Str("ab  ")); },
        [] { return Cmp(column(1), SQL_COMP_GE, Str("b")); },
        [] { return new SQLRSSCBetween(Exprs({column(1)}), Exprs({Str("a")}), Exprs({Str("b")})); },
        [] {
            return new SQLRSSCInSet(column(1), Exprs({Str("ab"), Str("cd")}));
        },
    };
    for (const auto &node : nodes) {
        std::unique_ptr<SQLRSSCSearchCond> condition(node());
        _qps_query *query = queryWith(*condition);
        ASSERT_NE(query, nullptr);
        params.Bind();
        // This time the callback names the real table v, since the one-row subquery has no index
        // to search.
        const msqlib::qp::Statement statement =
            msqlib::qp::Render(query, [](const msqlib::qp::TableSource &) { return std::string("v"); });
        // Only the SQL text is passed on, with its parameters unbound.
        const std::string plan = msqlite::test::query_plan(db, statement.sql);
        EXPECT_TRUE(msqlite::test::searches_only(plan)) << plan;
        freeQPsubquery(query);
        params.Restore({0, 0, 0, 0});
    }
}

// The renderer's answers refuse what it has no form for with the engine's meaning; the
// bridge then builds nothing and records nothing.
TEST_F(QPRenderTest, WhatHasNoRenderingIsRefused) {
    // No row gives a reason to look for: unlike the factory, which throws, the bridge reports a
    // refusal by returning null, and queryWith passes that on.
    struct Row {
        const char *name;
        std::function<SQLRSSCSearchCond *()> node;
    } rows[] = {
        {"LIKE", [] { return new SQLRSSCLike(column(1), Str("a%"), nullptr, true); }},
        {"a number compared with a string", [] { return Cmp(column(0), SQL_COMP_EQ, Str("1")); }},
        {"arithmetic on a string", [] { return Cmp(new SQLRSSCAdd(column(1), Int(1)), SQL_COMP_EQ, Int(1)); }},
        {"a row comparison",
         [] {
             // Two columns against two constants; each pair alone would be an ordinary comparison
             // of numbers, so it is the row form that is refused.
             return new SQLRSSCComparison(Exprs({column(0), column(2)}), SQL_COMP_EQ, Exprs({Int(1), Int(2)}));
         }},
        {"a refusal half-way through an AND",
         [] {
             // The left side can be translated and the LIKE cannot. The whole condition must then
             // be refused, since keeping only the left half would select rows by a weaker
             // condition.
             return both(Cmp(column(0), SQL_COMP_EQ, Int(1)), new SQLRSSCLike(column(1), Str("a%"), nullptr, false));
         }},
    };
    for (const Row &row : rows) {
        std::unique_ptr<SQLRSSCSearchCond> node(row.node());
        // queryWith has already freed its query when it returns null, so nothing is left to
        // release here.
        EXPECT_EQ(queryWith(*node), nullptr) << row.name;
    }
}

}  // namespace
