// Conditions and expressions of plans translated into SQL and run by SQLite against one row,
// compared with what the engine gives.
#include "plan_bytes.h"
#include "sql_expr.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <optional>

namespace msqlite {
namespace {

// The one row the cases read: column i is c<i>.
struct Column {
    SQLType type;
    const char *sql;  // its value
};
const Column kRow[] = {
    {JSQL_INTEGER, "NULL"},        // 0
    {JSQL_INTEGER, "1"},           // 1
    {JSQL_INTEGER, "2"},           // 2
    {JSQL_STRING, "'a'"},          // 3
    {JSQL_STRING, "'a  '"},        // 4
    {JSQL_INTEGER, "2147483647"},  // 5
    {JSQL_STRING, "NULL"},         // 6
    {JSQL_STRING, "'abcdef'"},     // 7
    {JSQL_REAL, "0.0"},            // 8
    {JSQL_REAL, "2.5"},            // 9
    {JSQL_INTEGER, "3"},           // 10
    {JSQL_STRING, "'b'"},          // 11
};
constexpr int kNull = 0, kOne = 1, kTwo = 2, kA = 3, kAPadded = 4, kMax = 5, kNullText = 6, kAbcdef = 7, kZeroReal = 8,
              kTwoAndHalf = 9, kThree = 10, kB = 11;

class SqlExprTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QVE_SHLIB", UXSCONVERT_LIBRARY_DIR, 0);
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        register_engine_functions(db_);
        std::string create = "CREATE TABLE t(", insert = "INSERT INTO t VALUES(";
        for (size_t i = 0; i < std::size(kRow); ++i) {
            const char *type = kRow[i].type == JSQL_STRING ? "TEXT" : kRow[i].type == JSQL_REAL ? "REAL" : "INTEGER";
            create += (i ? ", c" : "c") + std::to_string(i) + " " + type;
            insert += (i ? ", " : "") + std::string(kRow[i].sql);
        }
        ASSERT_EQ(sqlite3_exec(db_, (create + ")").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db_, (insert + ")").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        scope_.column_ref = [](int level, int column) {
            EXPECT_EQ(level, 0);
            SqlExpr e;
            e.sql = "c" + std::to_string(column);
            e.type.type = kRow[column].type;
            return e;
        };
    }
    void TearDown() override { sqlite3_close(db_); }

    // The value SQLite gives for the SQL, as text ("NULL" for none), or the error message.
    std::string run(const std::string &sql) {
        sqlite3_stmt *s = nullptr;
        std::string select = "SELECT " + sql + " FROM t";
        if (sqlite3_prepare_v2(db_, select.c_str(), -1, &s, nullptr) != SQLITE_OK)
            return "prepare failed: " + std::string(sqlite3_errmsg(db_)) + " in " + select;
        std::string out;
        int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW)
            out = sqlite3_column_type(s, 0) == SQLITE_NULL ? "NULL"
                                                           : reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        else
            out = "error " + std::string(sqlite3_errmsg(db_));
        sqlite3_finalize(s);
        return out;
    }
    std::string condition(const PlanBytes &p) {
        PlanReader r(p.bytes.data(), p.bytes.size());
        std::string sql = translate_condition(r, scope_);
        EXPECT_TRUE(r.at_end());
        return run(sql);
    }
    SqlExpr value(const PlanBytes &p) {
        PlanReader r(p.bytes.data(), p.bytes.size());
        SqlExpr e = translate_value(r, scope_);
        EXPECT_TRUE(r.at_end());
        return e;
    }

    sqlite3 *db_ = nullptr;
    ExprScope scope_;
};

PlanBytes cmp(uint16_t op, const PlanBytes &l, const PlanBytes &r) {
    return PlanBytes().tok(op).bs2(1).append(l).append(r);
}
PlanBytes col(int c) { return PlanBytes().col(int16_t(c)); }
PlanBytes i(int v) { return PlanBytes().i(v); }
PlanBytes s(const std::string &v) { return PlanBytes().s(v); }

struct Case {
    const char *name;
    PlanBytes plan;
    const char *engine;  // "1" TRUE, "0" FALSE, "NULL" UNKNOWN
};

TEST_F(SqlExprTest, ConditionsGiveTheEnginesTruthValues) {
    PlanBytes one_eq_one = cmp(SQLNWTSCEquals, i(1), i(1)), null_eq_one = cmp(SQLNWTSCEquals, col(kNull), i(1)),
              one_eq_two = cmp(SQLNWTSCEquals, i(1), i(2));
    auto row = [](uint16_t op, std::vector<PlanBytes> l, std::vector<PlanBytes> r) {
        PlanBytes p;
        p.tok(op).bs2(int16_t(l.size()));
        for (auto &x : l) p.append(x);
        for (auto &x : r) p.append(x);
        return p;
    };
    auto between = [](PlanBytes v, PlanBytes lo, PlanBytes hi) {
        return PlanBytes().tok(SQLNWTSCBetween).bs2(1).append(v).append(lo).append(hi);
    };
    auto in = [](PlanBytes v, std::vector<PlanBytes> set) {
        PlanBytes p;
        p.tok(SQLNWTSCInSet).append(v).bs2(int16_t(set.size()));
        for (auto &x : set) p.append(x);
        return p;
    };
    Case cases[] = {
        {"1=1 AND NULL=1", PlanBytes().tok(SQLNWTSCAnd).bs2(2).append(one_eq_one).append(null_eq_one), "NULL"},
        {"NULL=1 AND 1=2", PlanBytes().tok(SQLNWTSCAnd).bs2(2).append(null_eq_one).append(one_eq_two), "0"},
        {"NULL=1 OR 1=1", PlanBytes().tok(SQLNWTSCOr).bs2(2).append(null_eq_one).append(one_eq_one), "1"},
        {"NOT NULL=1", PlanBytes().tok(SQLNWTSCNot).append(null_eq_one), "NULL"},
        {"(1,NULL)=(1,2)", row(SQLNWTSCEquals, {i(1), col(kNull)}, {i(1), i(2)}), "NULL"},
        {"(1,NULL)=(2,3)", row(SQLNWTSCEquals, {i(1), col(kNull)}, {i(2), i(3)}), "0"},
        {"(1,NULL)<>(2,3)", row(SQLNWTSCNotEquals, {i(1), col(kNull)}, {i(2), i(3)}), "1"},
        {"(1,NULL)<(2,0)", row(SQLNWTSCLessThan, {i(1), col(kNull)}, {i(2), i(0)}), "1"},
        {"(1,2)<(1,NULL)", row(SQLNWTSCLessThan, {i(1), i(2)}, {i(1), col(kNull)}), "NULL"},
        {"(1,2)<=(1,2)", row(SQLNWTSCLessThanOrEquals, {i(1), i(2)}, {i(1), i(2)}), "1"},
        {"(1,2)<(1,2)", row(SQLNWTSCLessThan, {i(1), i(2)}, {i(1), i(2)}), "0"},
        {"(2,1)>(1,5)", row(SQLNWTSCGreaterThan, {i(2), i(1)}, {i(1), i(5)}), "1"},
        {"(1,2)>=(1,3)", row(SQLNWTSCGreaterThanOrEquals, {i(1), i(2)}, {i(1), i(3)}), "0"},
        {"2 BETWEEN 3 AND NULL", between(i(2), i(3), col(kNull)), "0"},
        {"2 BETWEEN 1 AND NULL", between(i(2), i(1), col(kNull)), "NULL"},
        {"NULL BETWEEN 1 AND 3", between(col(kNull), i(1), i(3)), "NULL"},
        {"2 BETWEEN 1 AND 3", between(i(2), i(1), i(3)), "1"},
        {"2 IN (1, NULL)", in(i(2), {i(1), col(kNull)}), "NULL"},
        {"2 IN (NULL, 2)", in(i(2), {col(kNull), i(2)}), "1"},
        {"NULL IN (1, 2)", in(col(kNull), {i(1), i(2)}), "NULL"},
        {"1 IN (2)", in(i(1), {i(2)}), "0"},
        {"NULL IS NULL", PlanBytes().tok(SQLNWTSCIsNull).append(col(kNull)), "1"},
        {"1 IS NULL", PlanBytes().tok(SQLNWTSCIsNull).append(col(kOne)), "0"},
        {"'a' = 'a  '", cmp(SQLNWTSCEquals, col(kA), col(kAPadded)), "1"},
        {"'a' < 'a  '", cmp(SQLNWTSCLessThan, col(kA), col(kAPadded)), "0"},
        {"'a  ' <= 'a'", cmp(SQLNWTSCLessThanOrEquals, col(kAPadded), col(kA)), "1"},
        {"'a  ' <> 'a'", cmp(SQLNWTSCNotEquals, col(kAPadded), s("a")), "0"},
        {"'a' < 'b'", cmp(SQLNWTSCLessThan, col(kA), col(kB)), "1"},
        {"'a' = 'a' followed by a tab", cmp(SQLNWTSCEquals, col(kA), s("a\t")), "0"},
        {"NULL text = 'a'", cmp(SQLNWTSCEquals, col(kNullText), col(kA)), "NULL"},
        {"'a  ' IN ('b', 'a')", in(col(kAPadded), {s("b"), s("a")}), "1"},
        {"INTEGER 3 = REAL 3.0", cmp(SQLNWTSCEquals, col(kThree), PlanBytes().r(3.0)), "1"},
        {"REAL 2.5 > INTEGER 2", cmp(SQLNWTSCGreaterThan, col(kTwoAndHalf), col(kTwo)), "1"},
        {"max = 2147483647", cmp(SQLNWTSCEquals, col(kMax), i(2147483647)), "1"},
    };
    for (const Case &c : cases) EXPECT_EQ(condition(c.plan), c.engine) << c.name;
}

TEST_F(SqlExprTest, ConstantsKeepTheirValuesAndTypes) {
    struct {
        const char *name;
        PlanBytes plan;
        const char *value;
        SQLType type;
        uint32_t length;
    } cases[] = {
        {"integer", i(-2147483647 - 1), "-2147483648", JSQL_INTEGER, 0},
        {"real", PlanBytes().r(-1.5), "-1.5", JSQL_REAL, 0},
        {"whole real", PlanBytes().r(3.0), "3.0", JSQL_REAL, 0},
        {"string with a quote", s("it's"), "it's", JSQL_STRING, 4},
        {"string of other bytes", s("a\x9b\xc0\x80\x81"), "a\x9b\xc0\x80\x81", JSQL_STRING, 5},
        {"empty string", s(""), "", JSQL_STRING, 0},
        {"date", PlanBytes().tok(SQLNWTVEDateConst).bs4(738000), "738000", JSQL_DATE, 0},
        {"time stamp", PlanBytes().tok(SQLNWTVETimeStampConst).bs8(4102444800LL), "4102444800", JSQL_TIMESTAMP, 0},
    };
    for (auto &c : cases) {
        SqlExpr e = value(c.plan);
        EXPECT_EQ(run(e.sql), c.value) << c.name;
        EXPECT_EQ(e.type.type, c.type) << c.name;
        EXPECT_EQ(e.type.length, c.length) << c.name;
        EXPECT_EQ(e.type.nullable, TV_FALSE) << c.name;
    }
    EXPECT_TRUE(value(s("a\x9b\xc0\x80\x81")).type.multibyte);
    EXPECT_FALSE(value(s("abc")).type.multibyte);
    EXPECT_EQ(run("typeof(" + value(PlanBytes().tok(SQLNWTVERawConst).mem("\x01\x02")).sql + ")"), "blob");
}

TEST_F(SqlExprTest, BrokenPlansAreRefusedNamingTheFault) {
    struct {
        const char *name;
        PlanBytes plan;
        const char *fault;
    } cases[] = {
        {"empty", PlanBytes(), "item missing"},
        {"cut token", PlanBytes().raw(SQLNWTtoken, 0, 1), "token item cut off"},
        {"unknown token", PlanBytes().tok(499), "token 499 is unknown"},
        {"wrong item type", PlanBytes().tok(SQLNWTSCEquals).bs4(1), "bs2 item expected, bs4 item"},
        {"negative count", PlanBytes().tok(SQLNWTSCAnd).bs2(-1), "negative count"},
        {"cut memory", PlanBytes().tok(SQLNWTSCIsNull).tok(SQLNWTVEStringConst).raw(SQLNWTmemory, 5, 2),
         "memory item of 5 bytes cut off"},
        {"unknown item type", PlanBytes().raw(9, 0, 2), "token item expected, unknown item (type 9)"},
        {"missing operand", PlanBytes().tok(SQLNWTSCNot), "item missing"},
    };
    for (auto &c : cases) {
        PlanReader r(c.plan.bytes.data(), c.plan.bytes.size());
        try {
            translate_condition(r, scope_);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const BadRequest &e) {
            EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(MsqliteEngineError, TheMessageOfAnEngineErrorIsTakenApart) {
    auto e = engine_error("[22012/306] SQL: Division by zero");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->sqlstate, "22012");
    EXPECT_EQ(e->native, 306);
    EXPECT_EQ(e->text, "SQL: Division by zero");
    EXPECT_FALSE(engine_error("no such column: x"));
    EXPECT_FALSE(engine_error("[22012/] x"));
    EXPECT_FALSE(engine_error(nullptr));
}

}  // namespace
}  // namespace msqlite
