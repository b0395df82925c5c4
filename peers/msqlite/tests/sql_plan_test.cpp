// Pushed-down plans run by msqlite: plans written token by token, their rows compared with
// SQLite's own query of the same rows.
#include "plan_query.h"
#include "protocol.h"
#include "query_plan.h"
#include "sql/include/SQLBasicTypes.h"
#include "sql_client.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace msqlite::test {
namespace {

constexpr uint32_t CREATE = 4 | 0xc000, COMMIT = 1;
// The sample's keys run from 1 to 20, so kkey < 4 holds for three rows, and 0, 99 and 999 are keys
// that no row has.
constexpr uint32_t ROWS = 20;
// Short names for the column types that run() and fetch_all() take to decode a fetched row, one
// per output column in order.
constexpr int I = JSQL_INTEGER, S = JSQL_STRING, R = JSQL_REAL, T = JSQL_TIMESTAMP;

// Spreads the keys over four amounts: key 3 gives 300, key 4 gives 0, key 5 gives 100. Over keys 1
// to 20 each amount occurs five times, which gives the groups and DISTINCT duplicates to fold. No
// amount is itself a key, so a join of amount with kkey matches nothing in the sample.
uint32_t amount_of(uint32_t k) { return (k % 4) * 100; }

// Each test gets its own database, driver process and session, with the sample rows loaded twice:
// into msqlite's table through the driver, and into `mirror`, a plain SQLite database. run() reads
// the first and mirror_rows() the second, both giving rows of text that compare directly.
class SqlPlans : public ::testing::Test {
protected:
    // The order matters: the session comes from the attached database, the table definition must
    // be known before the table is created, and the table must exist before rows go in. A failed
    // step ends SetUp and the test body is skipped. The language level goes out last, before the
    // first statement of a test.
    void SetUp() override {
        ASSERT_EQ(d.attach("db=" + db + ",readwait=300").result, 0u);
        s = d.att_session("t1").arg;
        ASSERT_EQ(d.dd(s, def).result, 0u);
        ASSERT_EQ(d.table(s, def.name, 100, CREATE).result, 0u);
        ASSERT_TRUE(load_sample(d, s, def, ROWS, amount_of, &mirror));
        packets_of(message(d, {PlanBytes().tok(SQLNWTPacketForDriver).tok(SQLNWTLanguageLevel).bs4(1)}));
    }
    // Also runs when SetUp stopped early; sqlite3_close does nothing on a null pointer, so a
    // mirror that was never opened needs no check.
    void TearDown() override { sqlite3_close(mirror); }

    // Runs `sql` on the mirror and turns each value into text by its SQLite storage class, in the
    // form fetch_all() gives: NULL as "NULL", REAL by %.6g, integers and strings as SQLite's own
    // text. A literal 0 in the SQL stands against the table's timestamp column.
    std::vector<Row> mirror_rows(const std::string &sql) {
        std::vector<Row> out;
        sqlite3_stmt *st = nullptr;
        // A check that goes on after failing, since the ASSERT macros can't be used in a function
        // that returns a value. If the SQL doesn't prepare, `st` stays null, the step below gives
        // no row and the result is empty.
        EXPECT_EQ(sqlite3_prepare_v2(mirror, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(st) == SQLITE_ROW) {
            Row r;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                char text[64];
                switch (sqlite3_column_type(st, i)) {
                    case SQLITE_NULL:
                        // The text stands for the null itself, so a string column holding the word
                        // NULL would compare equal to it.
                        r.push_back("NULL");
                        break;
                    case SQLITE_FLOAT:
                        // Six significant digits keep the last bits of a double out of the
                        // comparison: 1.5 gives "1.5" and 100.0 gives "100".
                        std::snprintf(text, sizeof text, "%.6g", sqlite3_column_double(st, i));
                        r.push_back(text);
                        break;
                    default:
                        // The pointer belongs to the statement and dies at the next step or
                        // finalize, so the text is copied into the row here.
                        r.push_back(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
                }
            }
            out.push_back(std::move(r));
        }
        sqlite3_finalize(st);
        return out;
    }

    // Prepares, attaches and executes `plan` as statement `id` and fetches every row.
    std::vector<Row> run(int32_t id, const PlanBytes &plan, const std::vector<int> &types,
                         const std::vector<PlanBytes> &extra = {}) {
        // All packets travel in one message and are handled in order. `extra` stands between
        // attach and exec because parameter values have to be bound before the execution that
        // reads them.
        std::vector<PlanBytes> packets = {prepare(id, plan), attach(id, int32_t(s))};
        packets.insert(packets.end(), extra.begin(), extra.end());
        packets.push_back(stmt(id, SQLNWTPacketExec));
        auto answers = packets_of(message(d, packets));
        // Packets that succeed here answer nothing, so each answer is an error and is reported
        // with its diagnostic text. The failure doesn't stop the function: the fetch still runs
        // and the caller's comparison shows what came back.
        for (const auto &a : answers) ADD_FAILURE() << "exec answered " << a.kind << ": " << diag_of(a).text;
        return fetch_all(d, id, types);
    }

    std::string db = fresh_db("sqlplan");
    DriverProcess d;
    TableDef def = sample_def();
    // Set by SetUp and passed to each attach, so a test's statements run in the same session as
    // its updates and see its uncommitted rows.
    uint32_t s = 0;
    // Filled through load_sample and owned by the fixture, which closes it in TearDown.
    sqlite3 *mirror = nullptr;
};

// Plans are in prefix order: the operator's token comes first, then its operands, left before
// right. eq(col 2, i 100) writes the Equals token, a 1, the column and the constant.
PlanBytes eq(const PlanBytes &l, const PlanBytes &r) {
    return PlanBytes().tok(SQLNWTSCEquals).bs2(1).append(l).append(r);
}
// The same layout as eq() with the comparison token given by the caller; `l` is the left side, so
// cmp(SQLNWTSCLessThan, col 0, i 3) holds for keys 1 and 2.
PlanBytes cmp(uint16_t op, const PlanBytes &l, const PlanBytes &r) {
    return PlanBytes().tok(op).bs2(1).append(l).append(r);
}

// One plan with the types its columns are decoded by and the query that gives the expected rows.
// `types` must have one entry for each output column: eight for a join of two sample tables.
struct PlanCase {
    const char *what;
    PlanBytes plan;
    std::vector<int> types;
    const char *sql;  // the same rows from the mirror
    // Set where the plan itself fixes the order of the rows. Otherwise both sides are sorted
    // before the comparison, as a row source without a sort promises no order.
    bool ordered = false;
};

// A plan nests by position: a row source's own arguments come first and its input follows, without
// closing marks. In the scalar subquery case the first table ends the subquery's group and the
// second is the input of the projection.
TEST_F(SqlPlans, EveryRowSourceGivesTheRowsSqliteGives) {
    // The table gives four columns: kkey 0, nm 1, amount 2 and the row timestamp 3. A join puts
    // the right side's columns after the left's, so there col(4) is the right kkey, col(5) its nm
    // and col(6) its amount.
    PlanBytes t = table_plan();
    // Sort and group keys are a column, an element and, for sorts, a direction; element -1 means
    // the column as a whole. A group gives its key count and keys, then its output count and
    // outputs. In the EXISTS case col(2, -1) reaches one scope out, to the outer row's amount.
    // Where an outer join can leave a side without a row, the mirror writes kkey * 0 for the
    // timestamp: 0 for a real row, NULL for a missing one, as a literal 0 would not turn NULL.
    std::vector<PlanCase> cases = {
        {"table", t, {I, S, I, T}, "SELECT kkey, nm, amount, 0 FROM t"},
        {"project",
         PlanBytes().tok(SQLNWTRSProject).tok(SQLNWTAll).bs2(2).col(2).col(0).append(t),
         {I, I},
         "SELECT amount, kkey FROM t"},
        {"project distinct",
         PlanBytes().tok(SQLNWTRSProject).tok(SQLNWTDistinct).bs2(1).col(2).append(t),
         {I},
         "SELECT DISTINCT amount FROM t"},
        {"filter",
         PlanBytes().tok(SQLNWTRSFilter).append(eq(PlanBytes().col(2), PlanBytes().i(100))).append(t),
         {I, S, I, T},
         "SELECT kkey, nm, amount, 0 FROM t WHERE amount = 100"},
        {"filter on a string",
         PlanBytes().tok(SQLNWTRSFilter).append(eq(PlanBytes().col(1), PlanBytes().s("name7   "))).append(t),
         {I, S, I, T},
         "SELECT kkey, nm, amount, 0 FROM t WHERE nm = 'name7'"},
        {"sort",
         PlanBytes()
             .tok(SQLNWTRSSort)
             .bs2(2)
             .bs2(2)
             .bs2(-1)
             .tok(SQLNWTDescending)
             .bs2(0)
             .bs2(-1)
             .tok(SQLNWTAscending)
             .append(t),
         {I, S, I, T},
         "SELECT kkey, nm, amount, 0 FROM t ORDER BY amount DESC, kkey",
         true},
        {"index order",
         PlanBytes()
             .tok(SQLNWTRSTable)
             .mem("tsabc001")
             .bs2(100)
             .tok(SQLNWTIndexHints)
             .bs1(1)
             .bs1(1)
             .tok(SQLNWTDescending),
         {I, S, I, T},
         "SELECT kkey, nm, amount, 0 FROM t ORDER BY kkey DESC",
         true},
        {"group",
         PlanBytes()
             .tok(SQLNWTRSGroup)
             .bs2(1)
             .bs2(2)
             .bs2(-1)
             .bs2(6)
             .tok(SQLNWTColumnId)
             .bs2(2)
             .bs2(-1)
             .tok(SQLNWTCountStar)
             .tok(SQLNWTSum)
             .col(0)
             .tok(SQLNWTMin)
             .col(1)
             .tok(SQLNWTMax)
             .col(0)
             .tok(SQLNWTAvg)
             .col(0)
             .append(t),
         {I, I, I, S, I, R},
         "SELECT amount, count(*), sum(kkey), min(nm), max(kkey), avg(kkey) FROM t GROUP BY amount"},
        {"group of no rows",
         PlanBytes()
             .tok(SQLNWTRSGroup)
             .bs2(0)
             .bs2(2)
             .tok(SQLNWTCountStar)
             .tok(SQLNWTCount)
             .col(0)
             .tok(SQLNWTRSFilter)
             .append(eq(PlanBytes().col(0), PlanBytes().i(99)))
             .append(t),
         {I, I},
         "SELECT count(*), count(kkey) FROM t WHERE kkey = 99"},
        {"inner join",
         PlanBytes()
             .tok(SQLNWTRSJoin)
             .tok(SQLNWTJoinTypeInner)
             .append(eq(PlanBytes().col(0), PlanBytes().col(4)))
             .append(t)
             .append(t),
         {I, S, I, T, I, S, I, T},
         "SELECT a.kkey, a.nm, a.amount, 0, b.kkey, b.nm, b.amount, 0 FROM t a JOIN t b ON a.kkey = b.kkey"},
        {"left join",
         PlanBytes()
             .tok(SQLNWTRSJoin)
             .tok(SQLNWTJoinTypeLeft)
             .append(eq(PlanBytes().col(2), PlanBytes().col(4)))
             .append(t)
             .append(t),
         {I, S, I, T, I, S, I, T},
         "SELECT a.kkey, a.nm, a.amount, 0, b.kkey, b.nm, b.amount, b.kkey * 0 FROM t a LEFT JOIN t b ON a.amount = "
         "b.kkey"},
        {"full join",
         PlanBytes()
             .tok(SQLNWTRSJoin)
             .tok(SQLNWTJoinTypeFull)
             .append(eq(PlanBytes().col(0), PlanBytes().col(6)))
             .append(t)
             .append(t),
         {I, S, I, T, I, S, I, T},
         "SELECT a.kkey, a.nm, a.amount, a.kkey * 0, b.kkey, b.nm, b.amount, b.kkey * 0 FROM t a FULL JOIN t b ON "
         "a.kkey = b.amount"},
        {"cross join",
         PlanBytes().tok(SQLNWTRSJoin).tok(SQLNWTJoinTypeInner).null().append(t).append(t),
         {I, S, I, T, I, S, I, T},
         "SELECT a.kkey, a.nm, a.amount, 0, b.kkey, b.nm, b.amount, 0 FROM t a, t b"},
        {"union all",
         PlanBytes().tok(SQLNWTRSUnion).bs2(1).append(t).append(t),
         {I, S, I, T},
         "SELECT kkey, nm, amount, 0 FROM t UNION ALL SELECT kkey, nm, amount, 0 FROM t"},
        {"union",
         PlanBytes().tok(SQLNWTRSUnion).bs2(0).append(t).append(t),
         {I, S, I, T},
         "SELECT kkey, nm, amount, 0 FROM t"},
        {"constant outer join, no row",
         PlanBytes().tok(SQLNWTRSConstLeftOuterJoin).append(eq(PlanBytes().col(0), PlanBytes().i(999))).append(t),
         {I, S, I, T},
         "SELECT NULL, NULL, NULL, NULL"},
        {"constant outer join, a row",
         PlanBytes().tok(SQLNWTRSConstLeftOuterJoin).append(eq(PlanBytes().col(0), PlanBytes().i(3))).append(t),
         {I, S, I, T},
         "SELECT kkey, nm, amount, 0 FROM t WHERE kkey = 3"},
        {"hints and prepare",
         PlanBytes()
             .tok(SQLNWTRSHints)
             .tok(SQLNWTHintsArrayFetchingSize)
             .bs4(10)
             .tok(SQLNWTHintsStringHint)
             .mem(std::string("x", 2))
             .tok(SQLNWTTerminator)
             .tok(SQLNWTRSPrepare)
             .append(t),
         {I, S, I, T},
         "SELECT kkey, nm, amount, 0 FROM t"},
        {"union of INTEGER and REAL",
         PlanBytes()
             .tok(SQLNWTRSUnion)
             .bs2(1)
             .tok(SQLNWTRSProject)
             .tok(SQLNWTAll)
             .bs2(1)
             .col(2)
             .append(t)
             .tok(SQLNWTRSProject)
             .tok(SQLNWTAll)
             .bs2(1)
             .r(1.5)
             .append(t),
         {R},
         "SELECT amount * 1.0 FROM t UNION ALL SELECT 1.5 FROM t"},
        {"correlated EXISTS",
         PlanBytes()
             .tok(SQLNWTRSFilter)
             .tok(SQLNWTSCExists)
             .tok(SQLNWTRSFilter)
             .append(eq(PlanBytes().col(0), PlanBytes().col(2, -1)))
             .append(t)
             .append(t),
         {I, S, I, T},
         "SELECT kkey, nm, amount, 0 FROM t a WHERE EXISTS(SELECT 1 FROM t b WHERE b.kkey = a.amount)"},
        {"scalar subquery",
         PlanBytes()
             .tok(SQLNWTRSProject)
             .tok(SQLNWTAll)
             .bs2(2)
             .col(0)
             .tok(SQLNWTVEScalarSubquery)
             .tok(SQLNWTRSGroup)
             .bs2(0)
             .bs2(1)
             .tok(SQLNWTCountStar)
             .append(t)
             .append(t),
         {I, I},
         "SELECT kkey, (SELECT count(*) FROM t) FROM t"},
        {"filter in a join under a sort",
         PlanBytes()
             .tok(SQLNWTRSSort)
             .bs2(1)
             .bs2(0)
             .bs2(-1)
             .tok(SQLNWTAscending)
             .tok(SQLNWTRSProject)
             .tok(SQLNWTAll)
             .bs2(2)
             .col(0)
             .col(5)
             .tok(SQLNWTRSJoin)
             .tok(SQLNWTJoinTypeInner)
             .append(eq(PlanBytes().col(0), PlanBytes().col(4)))
             .append(t)
             .tok(SQLNWTRSFilter)
             .append(cmp(SQLNWTSCGreaterThan, PlanBytes().col(2), PlanBytes().i(100)))
             .append(t),
         {I, S},
         "SELECT a.kkey, b.nm FROM t a JOIN t b ON a.kkey = b.kkey WHERE b.amount > 100 ORDER BY a.kkey",
         true},
    };
    int32_t id = 100;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The increment gives each case its own statement number, and the cleanup below uses the
        // same `id`. The two calls are separate declarators, so msqlite's rows are read before the
        // mirror's.
        std::vector<Row> got = run(++id, c.plan, c.types), want = mirror_rows(c.sql);
        if (!c.ordered) {
            // The sort is by text, so "10" comes before "2". That does no harm, since both sides
            // are sorted alike and just the set of rows with its duplicates counts.
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
        }
        EXPECT_EQ(got, want);
        // Ends the execution, closes the statement and destroys it, in that order, before the next
        // case. The answers are read but not checked.
        packets_of(
            message(d, {stmt(id, SQLNWTPacketBreak), stmt(id, SQLNWTPacketClose), stmt(id, SQLNWTPacketDestroy)}));
    }
}

// SQLite's plan of the SELECT msqlite writes for a row source over the fixture's file; with
// `touched` the session's transaction changed the table, read then through the session's view.
std::string query_plan(const std::string &db, const TableDef &def, const PlanBytes &plan, bool touched = false) {
    // Stands in for the catalogue that the translation asks: whatever table the plan names is
    // described by `def`, the number passed to the second callback comes back unchanged, and the
    // third reports `touched` for it. The callbacks hold references to this call's arguments, so
    // the source must not outlive the call.
    PlanSource source{[&](const std::string &, uint16_t) { return &def; },
                      [](const std::string &, uint16_t c) { return c; },
                      [touched](const std::string &, uint16_t) { return touched; }, nullptr};
    Relation rel = translate_query(plan.bytes.data(), plan.bytes.size(), source);
    sqlite3 *file = nullptr;
    // A separate read-only connection to the file the driver process has open. It plans the query
    // from outside the session, which is why `touched` has to be passed in and isn't found out
    // here.
    sqlite3_open_v2(db.c_str(), &file, SQLITE_OPEN_READONLY, nullptr);
    // SQLite must know each function an SQL text names before it can prepare it, so the engine's
    // functions are registered ahead of the planning.
    register_engine_functions(file);
    // The qualified name picks the helper of the enclosing namespace. Written without `test::`,
    // the name would find this function itself, which takes other arguments.
    std::string steps = test::query_plan(file, rel.sql);
    sqlite3_close(file);
    return steps;
}

// Pushed key equalities and ranges, on integers and on blank-padded strings, and a join's key
// condition search the table's indexes instead of scanning it.
TEST_F(SqlPlans, KeyEqualitiesAndRangesSearchAnIndex) {
    PlanBytes t = table_plan();
    // Puts one condition over the sample table; the condition stands before the table it filters.
    auto filter = [&](const PlanBytes &condition) {
        return PlanBytes().tok(SQLNWTRSFilter).append(condition).append(t);
    };
    // The operand comes first, then the lower and the upper bound. One bound is written bare and
    // the other with trailing blanks, so both spellings have to reach the index.
    PlanBytes between = PlanBytes().tok(SQLNWTSCBetween).bs2(1).col(1).s("name3").s("name5   ");
    // The last plan is an OR whose bs2(3) counts the terms that follow; its three equalities on nm
    // must become index searches too, not one pass over the table.
    const PlanBytes searches[] = {
        filter(eq(PlanBytes().col(0), PlanBytes().i(7))),
        filter(eq(PlanBytes().col(1), PlanBytes().s("name7   "))),
        filter(cmp(SQLNWTSCGreaterThanOrEquals, PlanBytes().col(1), PlanBytes().s("name18"))),
        filter(cmp(SQLNWTSCLessThan, PlanBytes().col(0), PlanBytes().i(3))),
        filter(between),
        filter(PlanBytes()
                   .tok(SQLNWTSCOr)
                   .bs2(3)
                   .append(eq(PlanBytes().col(1), PlanBytes().s("name2")))
                   .append(eq(PlanBytes().col(1), PlanBytes().s("name4")))
                   .append(eq(PlanBytes().col(1), PlanBytes().s("name9")))),
    };
    for (const PlanBytes &plan : searches) {
        std::string steps = query_plan(db, def, plan);
        EXPECT_NE(steps.find("SEARCH"), std::string::npos) << steps;
        // SQLite's plan text says SEARCH for a lookup through an index or key and SCAN for a full
        // pass. One SCAN anywhere fails the check, even beside a SEARCH.
        EXPECT_EQ(steps.find("SCAN"), std::string::npos) << steps;
    }
    // A join on the inner table's key: the outer table is scanned, the inner one searched.
    PlanBytes join = PlanBytes()
                         .tok(SQLNWTRSJoin)
                         .tok(SQLNWTJoinTypeInner)
                         .append(eq(PlanBytes().col(2), PlanBytes().col(4)))
                         .append(t)
                         .append(t);
    std::string steps = query_plan(db, def, join);
    EXPECT_NE(steps.find("SEARCH"), std::string::npos) << steps;
    // The first and the last SCAN are at the same place, so there is at most one: the outer table
    // may be scanned but the inner may not.
    EXPECT_EQ(steps.find("SCAN"), steps.rfind("SCAN")) << steps;
}

// A join on the key under a group, a DISTINCT and a sort keeps its search of the committed
// rows' index when the session's own uncommitted rows are read too, and gives the rows the
// session sees, with and without such rows.
TEST_F(SqlPlans, ASessionsOwnRowsKeepTheJoinsSearchUnderGroupsDistinctAndSorts) {
    // Both sides are the sample table joined on its key, so each row meets itself. The cases below
    // use columns 5 and 6 of the joined row, b.nm and b.amount.
    PlanBytes join = PlanBytes()
                         .tok(SQLNWTRSJoin)
                         .tok(SQLNWTJoinTypeInner)
                         .append(eq(PlanBytes().col(0), PlanBytes().col(4)))
                         .append(table_plan())
                         .append(table_plan());
    // Shared by the cases' queries: each has one %s, which the lambda below replaces with this
    // text.
    const char *from = " FROM t a JOIN t b ON a.kkey = b.kkey";
    const std::vector<PlanCase> cases = {
        {"grouped",
         PlanBytes()
             .tok(SQLNWTRSGroup)
             .bs2(1)
             .bs2(6)
             .bs2(-1)
             .bs2(2)
             .tok(SQLNWTColumnId)
             .bs2(6)
             .bs2(-1)
             .tok(SQLNWTCountStar)
             .append(join),
         {I, I},
         "SELECT b.amount, count(*) %s GROUP BY b.amount"},
        {"distinct",
         PlanBytes().tok(SQLNWTRSProject).tok(SQLNWTDistinct).bs2(1).col(6).append(join),
         {I},
         "SELECT DISTINCT b.amount %s"},
        {"sorted",
         PlanBytes()
             .tok(SQLNWTRSProject)
             .tok(SQLNWTAll)
             .bs2(2)
             .col(0)
             .col(5)
             .append(PlanBytes().tok(SQLNWTRSSort).bs2(1).bs2(5).bs2(-1).tok(SQLNWTDescending).append(join)),
         {I, S},
         "SELECT a.kkey, b.nm %s ORDER BY b.nm DESC",
         true},
    };
    // Runs all cases against the mirror as it stands at the call. The statements are not closed
    // here, so each call takes a fresh range of numbers: 201 to 203 first, then 301 to 303.
    auto rows_as_sqlite_gives = [&](int32_t first_id) {
        int32_t id = first_id;
        for (const PlanCase &c : cases) {
            SCOPED_TRACE(c.what);
            char sql[200];
            // The case's SQL is the format string itself, so it must hold exactly one %s and no
            // other percent sign. The buffer is ample: the longest query, the sorted one, comes to
            // under 100 characters.
            std::snprintf(sql, sizeof sql, c.sql, from);
            std::vector<Row> got = run(++id, c.plan, c.types), want = mirror_rows(sql);
            if (!c.ordered) {
                std::sort(got.begin(), got.end());
                std::sort(want.begin(), want.end());
            }
            EXPECT_EQ(got, want);
        }
    };
    rows_as_sqlite_gives(200);
    // The session changes a row, adds one and deletes one, uncommitted.
    ASSERT_EQ(d.update(s, {{def,
                            100,
                            {{1, RA_UPDATE_OLD, 0, sample_row(def, 3, "name3", amount_of(3))},
                             {1, RA_UPDATE_NEW, 0, sample_row(def, 3, "name3", 200)},
                             {2, RA_INSERT, 0, sample_row(def, 21, "name21", 100)},
                             {3, RA_DELETE, 0, sample_row(def, 5, "name5", amount_of(5))}}}})
                  .result,
              0u);
    // The same three changes in the mirror. By amount the counts go from five each to 5 for 0, 5
    // for 100 (key 21 in, key 5 out), 6 for 200 and 4 for 300, so a grouped query that missed the
    // session's rows would differ.
    ASSERT_EQ(sqlite3_exec(mirror,
                           "UPDATE t SET amount = 200 WHERE kkey = 3; INSERT INTO t VALUES(21, 'name21', 100);"
                           "DELETE FROM t WHERE kkey = 5",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    rows_as_sqlite_gives(300);
    for (const PlanCase &c : cases)
        for (bool touched : {false, true}) {
            std::string steps = query_plan(db, def, c.plan, touched);
            // The text shows that the join looks its key up by equality in this very index. It
            // must hold in both forms of the SQL, with the table read directly and through the
            // session's view.
            EXPECT_NE(steps.find("INDEX d_tsabc001_100_x1 (c0=?)"), std::string::npos)
                << c.what << ' ' << touched << ": " << steps;
            // AUTOMATIC marks an index SQLite builds for the length of one query. The rows would
            // still be right, but the index would be built anew at each execution, so its absence
            // is checked as well.
            EXPECT_EQ(steps.find("AUTOMATIC"), std::string::npos) << c.what << ' ' << touched << ": " << steps;
        }
}

TEST_F(SqlPlans, SortsNullsAfterTheDataAscendingAndFirstDescending) {
    // The left join gives NULLs on the right for amounts 0 (no kkey 0) and others above 20.
    PlanBytes t = table_plan();
    PlanBytes join = PlanBytes()
                         .tok(SQLNWTRSJoin)
                         .tok(SQLNWTJoinTypeLeft)
                         .append(eq(PlanBytes().col(0), PlanBytes().col(6)))
                         .append(t)
                         .append(t);
    for (uint16_t order : {SQLNWTAscending, SQLNWTDescending}) {
        // The sort stands over the projection, so its key numbers count the five projected
        // columns: 4 is the right side's kkey and 0 the left's. The second key makes the order
        // total, so the rows can be compared without sorting them first.
        PlanBytes plan = PlanBytes()
                             .tok(SQLNWTRSSort)
                             .bs2(2)
                             .bs2(4)
                             .bs2(-1)
                             .tok(order)
                             .bs2(0)
                             .bs2(-1)
                             .tok(SQLNWTAscending)
                             .tok(SQLNWTRSProject)
                             .tok(SQLNWTAll)
                             .bs2(5)
                             .col(0)
                             .col(1)
                             .col(2)
                             .col(3)
                             .col(4)
                             .append(join);
        // SQLite takes NULL as smaller than any value, first ascending and last descending. The
        // plan's order is the other way round, so the mirror's query must spell out where the
        // nulls go.
        std::string sql = std::string(
                              "SELECT a.kkey, a.nm, a.amount, 0, b.kkey FROM t a LEFT JOIN t b ON "
                              "a.kkey = b.amount ORDER BY b.kkey ") +
                          (order == SQLNWTAscending ? "ASC NULLS LAST" : "DESC NULLS FIRST") + ", a.kkey";
        // The direction's token serves as the statement number, which keeps the two rounds on
        // different statements.
        int32_t id = order;
        EXPECT_EQ(run(id, plan, {I, S, I, T, I}), mirror_rows(sql));
    }
}

TEST_F(SqlPlans, AnIntegerSumBeyond32BitsIsRefusedAtTheFetch) {
    // No grouping column and one output: the constant summed over the 20 sample rows,
    // 40,000,000,000. The second row already brings 4,000,000,000, past the INTEGER limit of
    // 2,147,483,647.
    PlanBytes plan = PlanBytes().tok(SQLNWTRSGroup).bs2(0).bs2(1).tok(SQLNWTSum).i(2000000000).append(table_plan());
    // The empty answer shows that the execution itself succeeds; the sum is worked out when rows
    // are asked for.
    EXPECT_TRUE(packets_of(message(d, {prepare(3, plan), attach(3, int32_t(s)), stmt(3, SQLNWTPacketExec)})).empty());
    auto a = packets_of(message(d, {fetch(3, 5)}));
    ASSERT_EQ(a.size(), 1u);
    Diag g = diag_of(a[0]);
    // SQLSTATE 22003 is "numeric value out of range". The state below shows the diagnostic places
    // the error in a statement that has been executed, not in its preparation.
    EXPECT_EQ(g.sqlstate, "22003");
    EXPECT_EQ(g.state, SQLNWTStmtExecuted);
}

TEST_F(SqlPlans, ArrayAndMultiLanguageColumnsTravelElementByElement) {
    // kkey, an array of two INTEGERs, a multi-language text of two languages (10 bytes and a
    // status byte each).
    TableDef t;
    t.name = "tsarr001";
    t.company = 100;
    // After the name come a column's length and offset: 4 at 0, 8 at 4 and 22 at 12, which add up
    // to the row length of 34 set below. Lengths cover the whole column, so two INTEGERs take 8
    // bytes and two texts of 11 bytes take 22.
    t.columns = {{"kkey", 4, 0, 3, 0, 1, 9, 0}, {"arr", 8, 4, 3, 0, 2, 9, 0}, {"ml", 22, 12, 6, 0x200, 2, 10, 0}};
    t.indexes = {{1, 0, 1, {0}}};
    t.real_len = 34;
    // Starts as blanks, so the unused end of each text and both status bytes are blank without
    // being set one by one.
    Bytes row(34, ' ');
    put_be32(row.data(), 1);
    put_be32(row.data() + 4, 7);
    put_be32(row.data() + 8, 8);
    std::memcpy(row.data() + 12, "en1", 3);
    // The second language begins at 12 + 11 = 23: ten bytes of text and one status byte of the
    // first lie before it.
    std::memcpy(row.data() + 23, "de1", 3);
    ASSERT_EQ(d.dd(s, t).result, 0u);
    ASSERT_EQ(d.table(s, t.name, 100, CREATE).result, 0u);
    ASSERT_EQ(d.update(s, {{t, 100, {{1, RA_INSERT, 0, row}}}}).result, 0u);
    auto a = packets_of(message(
        d, {prepare(5, table_plan("tsarr001")), attach(5, int32_t(s)), stmt(5, SQLNWTPacketExec), fetch(5, 5)}));
    // Prepare, attach and exec are silent when they succeed, so both answers belong to the fetch,
    // the result set first.
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(a[0].kind, SQLNWTResultSet);
    // Codes 2 for all four columns (the last the appended row timestamp, 0).
    Bytes want = PlanBytes()
                     .bs4(1)
                     .mem(std::string(1, '\xaa'))
                     .bs4(1)
                     .bs4(7)
                     .bs4(8)
                     .mem("     ")
                     .mem("en1")
                     .mem("     ")
                     .mem("de1")
                     .bs8(0)
                     .bytes;
    EXPECT_EQ(a[0].rest, want);
    // Sorted by the second language's text, descending.
    PlanBytes sorted =
        PlanBytes().tok(SQLNWTRSSort).bs2(1).bs2(2).bs2(1).tok(SQLNWTDescending).append(table_plan("tsarr001"));
    a = packets_of(message(d, {prepare(6, sorted), attach(6, int32_t(s)), stmt(6, SQLNWTPacketExec), fetch(6, 5)}));
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].rest, want);
    // Grouped by the second language's text: that text as a STRING, and the count.
    PlanBytes grouped = PlanBytes()
                            .tok(SQLNWTRSGroup)
                            .bs2(1)
                            .bs2(2)
                            .bs2(1)
                            .bs2(2)
                            .tok(SQLNWTColumnId)
                            .bs2(2)
                            .bs2(1)
                            .tok(SQLNWTCountStar)
                            .append(table_plan("tsarr001"));
    a = packets_of(message(d, {prepare(7, grouped), attach(7, int32_t(s)), stmt(7, SQLNWTPacketExec), fetch(7, 5)}));
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(a[0].kind, SQLNWTResultSet);
    // Two columns at two bits each: 10 10 and four unused zero bits make 0xa0, as four columns
    // made 0xaa. The single language comes as a bare text, without the blank item that goes before
    // it in a whole multi-language column.
    EXPECT_EQ(a[0].rest, PlanBytes().bs4(1).mem(std::string(1, '\xa0')).mem("de1").bs4(1).bytes);
    // The language of each data language's text: ATT_SERVER's second data language is nl_NL.
    PlanBytes languages = PlanBytes()
                              .tok(SQLNWTRSProject)
                              .tok(SQLNWTAll)
                              .bs2(2)
                              .tok(SQLNWTVEMLLangOf)
                              .bs4(0)
                              .bs2(1)
                              .col(2)
                              .tok(SQLNWTVEMLLangOf)
                              .bs4(1)
                              .bs2(1)
                              .col(2)
                              .append(table_plan("tsarr001"));
    a = packets_of(message(d, {prepare(8, languages), attach(8, int32_t(s)), stmt(8, SQLNWTPacketExec), fetch(8, 5)}));
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(a[0].kind, SQLNWTResultSet) << diag_of(a[0]).text;
    EXPECT_EQ(a[0].rest, PlanBytes().bs4(1).mem(std::string(1, '\xa0')).mem("en_US").mem("nl_NL").bytes);
}

// text_content reads the text table of the plan's company: the lines of a text number in one
// language in line order, each with its trailing blanks but the last; NULL without a line.
TEST_F(SqlPlans, TextContentJoinsTheLinesOfTheTextTable) {
    TableDef t;
    t.name = "kqtxt010";
    t.company = 100;
    t.columns = {{"ctxt", 4, 0, 3, 0, 1, 9, 0},
                 {"clan", 1, 4, 6, 0, 1, 1, 0},
                 {"seqe", 4, 5, 3, 0, 1, 9, 0},
                 {"text", 8, 9, 6, 0, 1, 8, 0}};
    // The index covers number, language and line number together, so lines of one text may share
    // the first two.
    t.indexes = {{1, 0, 1, {0, 1, 2}}};
    t.real_len = 17;
    // Builds a 17-byte row by the offsets above: number at 0, language at 4, line number at 5,
    // text at 9. The blank fill pads a short text to its 8 bytes; `text` must not be longer than
    // that, as the copy has no bound of its own.
    auto line = [](uint32_t number, char language, uint32_t seq, const std::string &text) {
        Bytes row(17, ' ');
        put_be32(row.data(), number);
        row[4] = uint8_t(language);
        put_be32(row.data() + 5, seq);
        std::memcpy(row.data() + 9, text.data(), text.size());
        return row;
    };
    ASSERT_EQ(d.dd(s, t).result, 0u);
    ASSERT_EQ(d.table(s, t.name, 100, CREATE).result, 0u);
    ASSERT_EQ(d.update(s, {{t,
                            100,
                            {{1, RA_INSERT, 0, line(5, 'E', 2, "world")},
                             {2, RA_INSERT, 0, line(5, 'E', 1, "Hello")},
                             {3, RA_INSERT, 0, line(5, 'D', 1, "Hallo  ")},
                             {4, RA_INSERT, 0, line(6, 'D', 1, "nur")}}}})
                  .result,
              0u);
    ASSERT_EQ(d.db(s, COMMIT).result, 0u);
    auto text = [](int32_t number, const std::string &language) {
        return PlanBytes().tok(SQLNWTVETextContent).i(number).s(language).bs4(100);
    };
    // The filter on kkey = 1 leaves one row of the sample table, so the three texts, which use no
    // column, come back once.
    PlanBytes plan =
        PlanBytes()
            .tok(SQLNWTRSProject)
            .tok(SQLNWTAll)
            .bs2(3)
            .append(text(5, "E"))
            .append(text(5, "Dutch"))
            .append(text(6, "E"))
            .append(
                PlanBytes().tok(SQLNWTRSFilter).append(eq(PlanBytes().col(0), PlanBytes().i(1))).append(table_plan()));
    // "Hello" keeps its padding to 8 bytes and "world", the last line, loses its own, hence three
    // blanks between them. The language "Dutch" finds the line stored under 'D', whose trailing
    // blanks go too. Text 6 has a line in 'D' but none in 'E', so the third is NULL.
    EXPECT_EQ(run(11, plan, {S, S, S}), (std::vector<Row>{{"Hello   world", "Hallo", "NULL"}}));
}

TEST_F(SqlPlans, ParametersAreBoundAtEveryExecution) {
    // The 7 after the parameter's token is the number by which `bind` below names the same
    // parameter; the two must agree for the value to reach the condition.
    PlanBytes plan = PlanBytes()
                         .tok(SQLNWTRSFilter)
                         .append(cmp(SQLNWTSCLessThan, PlanBytes().col(0),
                                     PlanBytes().tok(SQLNWTVEParameterRef).bs4(7).tok(SQLNWTTypeInteger).bs4(0).bs4(1)))
                         .append(table_plan());
    auto bind = [](int32_t id, int32_t v) {
        return PlanBytes()
            .tok(SQLNWTPacketForStmt)
            .bs4(id)
            .tok(SQLNWTPacketBindParams)
            .bs4(1)
            .bs4(7)
            .tok(SQLNWTTypeInteger)
            .bs4(v);
    };
    // Keys 1, 2 and 3 are below 4. The binding goes in as `extra`, which run() places between
    // attach and exec.
    EXPECT_EQ(run(9, plan, {I, S, I, T}, {bind(9, 4)}).size(), 3u);
    // The next execution of the same statement: its values replace the last ones.
    EXPECT_TRUE(packets_of(message(d, {stmt(9, SQLNWTPacketBreak), bind(9, 11), stmt(9, SQLNWTPacketExec)})).empty());
    EXPECT_EQ(fetch_all(d, 9, {I, S, I, T}).size(), 10u);
    // Unbound, the parameter is NULL: no row holds.
    EXPECT_TRUE(packets_of(message(d, {stmt(9, SQLNWTPacketBreak), stmt(9, SQLNWTPacketExec)})).empty());
    EXPECT_EQ(fetch_all(d, 9, {I, S, I, T}).size(), 0u);
}

TEST_F(SqlPlans, ArrayParametersBindElementByElement) {
    // A projection of an array parameter of three INTEGER elements.
    PlanBytes p = PlanBytes().tok(SQLNWTVEParameterRef).bs4(3).tok(SQLNWTTypeInteger).bs4(0).bs4(3);
    PlanBytes plan = PlanBytes().tok(SQLNWTRSProject).tok(SQLNWTAll).bs2(1).append(p).append(table_plan());
    // The values of the parameter: an array of three INTEGERs, null where the element is 0.
    auto bind = [](std::vector<int32_t> elements) {
        PlanBytes b = PlanBytes().tok(SQLNWTPacketForStmt).bs4(4).tok(SQLNWTPacketBindParams).bs4(1).bs4(3);
        b.tok(SQLNWTTypeArray).bs2(int16_t(elements.size()));
        // An element of 0 is written as a null token without a type, so this helper can't bind the
        // number 0 itself.
        for (int32_t e : elements) e ? b.tok(SQLNWTTypeInteger).bs4(e) : b.tok(SQLNWTNull);
        return b;
    };
    std::vector<PlanBytes> packets = {prepare(4, plan), attach(4, int32_t(s)), bind({5, 0, 7}),
                                      stmt(4, SQLNWTPacketExec), fetch(4, 1)};
    auto answers = packets_of(message(d, packets));
    ASSERT_EQ(answers.size(), 1u);
    // A value with a null element has no row form: refused, never sent wrong.
    EXPECT_EQ(answers[0].kind, SQLNWTDiagRec);
    // The refusal doesn't spoil the statement: after a Break it takes a full set of values and
    // runs, with no new prepare or attach.
    answers =
        packets_of(message(d, {stmt(4, SQLNWTPacketBreak), bind({5, 6, 7}), stmt(4, SQLNWTPacketExec), fetch(4, 1)}));
    // At least one answer, as the check is on the first alone; what may follow the result set is
    // left open.
    ASSERT_GE(answers.size(), 1u);
    ASSERT_EQ(answers[0].kind, SQLNWTResultSet);
    // One array column of three INTEGER elements: the null map, then three bs4 items.
    const Bytes &r = answers[0].rest;
    // The map has one two-bit code, 10 for the array as a whole, and six unused bits: 0x80. The
    // elements have no codes of their own, which is why a null among them can't be expressed.
    Bytes want = PlanBytes().bs4(1).mem(std::string(1, '\x80')).bs4(5).bs4(6).bs4(7).bytes;
    EXPECT_EQ(r, want);
}

}  // namespace
}  // namespace msqlite::test
