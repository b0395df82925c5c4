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
// The position in this table is the column number in plans, the number in the SQL name c<i> and
// the value of the constants below. A row put in the middle shifts them all, so new ones belong at
// the end, with a constant added.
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
// Numbers past the end of kRow. column_ref answers them with element lists instead of a column of
// t, so kRow must stay shorter than 20 entries.
constexpr int kArray = 20, kMultiLanguage = 21;
// The index is the parameter id used in plans: param(3) stands for 'a%', param(0) for NULL.
const char *const kParameters[] = {"NULL", "'!'", "'ab'", "'a%'", "''", "'a['"};
constexpr int kNull = 0, kOne = 1, kTwo = 2, kA = 3, kAPadded = 4, kMax = 5, kNullText = 6, kAbcdef = 7, kZeroReal = 8,
              kTwoAndHalf = 9, kThree = 10, kB = 11;

// Each test gets a fixture of its own, with a new in-memory database and the scope through which
// the translator resolves columns, parameters, subqueries and languages. Rows or tables added by
// one test are therefore not seen by another.
class SqlExprTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 keeps a value that the environment already has, so a caller can
        // point the tests at another directory.
        setenv("QVE_SHLIB", UXSCONVERT_LIBRARY_DIR, 0);
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        // SQLite binds functions to one connection, so they have to be registered again for the
        // database just opened, and before a translated expression that calls them is prepared.
        register_engine_functions(db_);
        // Both statements grow in the same loop, so column i and value i stay in step. The closing
        // parenthesis is added when they are run.
        std::string create = "CREATE TABLE t(", insert = "INSERT INTO t VALUES(";
        for (size_t i = 0; i < std::size(kRow); ++i) {
            const char *type = kRow[i].type == JSQL_STRING ? "TEXT" : kRow[i].type == JSQL_REAL ? "REAL" : "INTEGER";
            create += (i ? ", c" : "c") + std::to_string(i) + " " + type;
            insert += (i ? ", " : "") + std::string(kRow[i].sql);
        }
        ASSERT_EQ(sqlite3_exec(db_, (create + ")").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db_, (insert + ")").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        scope_.column_ref = [](int level, int column) {
            // Level 0 is the query itself. The cases have no outer query to refer to, so another
            // level coming from the translator is a failure.
            EXPECT_EQ(level, 0);
            SqlExpr e;
            // The depth is the number of elements. The last one is the NULL column c0, which lets
            // cases tell a NULL element, array[3], from an index outside the array, array[4].
            if (column == kArray) {  // the array (1, 2, NULL)
                e.type.type = JSQL_INTEGER;
                e.type.depth = 3;
                e.elements = {"c1", "c2", "c0"};
                return e;
            }
            // elements and languages run in parallel. The blank language at place 0 marks a value
            // held in the language asked for, so its code has to come from language_code: the
            // cases expect en_US there, and de_DE for place 1.
            if (column == kMultiLanguage) {  // language 0 'a' in the language asked, 1 'b' found in de_DE
                e.type.type = JSQL_ML_STRING;
                e.type.depth = 2;
                e.type.length = 10;
                e.elements = {"c3", "c11"};
                e.languages = {"'     '", "'de_DE'"};
                return e;
            }
            // Reads kRow by the column number, so a plan must not use a number between the end of
            // kRow and kArray.
            e.sql = "c" + std::to_string(column);
            e.type.type = kRow[column].type;
            return e;
        };
        // Parameter k stands for the value kParameters[k].
        scope_.parameter_ref = [](int32_t id, const OutType &type) {
            SqlExpr e;
            e.sql = kParameters[id];
            // The type is the one the plan declares and not that of the value. This lets id 0 be a
            // NULL of whatever type a case asks for.
            e.type = type;
            return e;
        };
        // A subquery plan in these tests is SQLNWTRSTable and the number of a query below.
        scope_.subquery = [](PlanReader &r) {
            // The first column is named o0. Queries 0 and 1 hold the same kind of rows with the
            // NULL last and first, so an IN that stopped at the first row would give itself away.
            static const char *const queries[] = {
                "SELECT 2 AS o0 UNION ALL SELECT NULL",  // 0
                "SELECT NULL AS o0 UNION ALL SELECT 1",  // 1
                "SELECT 1 AS o0 WHERE 0",                // 2
                "SELECT 1 AS o0",                        // 3
                "SELECT 'a  ' AS o0",                    // 4
            };
            // Has to take exactly the two items that subquery() writes; otherwise the operands
            // after the subquery would be read from the wrong place.
            r.expect(SQLNWTRSTable);
            int32_t k = r.bs4();
            SqlQuery q;
            q.sql = queries[k];
            OutType t;
            t.type = k == 4 ? JSQL_STRING : JSQL_INTEGER;
            // Declared not nullable for the queries with a NULL too. The TV_TRUE that a scalar
            // subquery is expected to have therefore comes from the translation and not from this
            // column.
            t.nullable = TV_FALSE;
            q.columns = {t};
            return q;
        };
        scope_.language_code = [](int language) { return language == 0 ? std::string("en_US") : std::string("de_DE"); };
    }
    void TearDown() override { sqlite3_close(db_); }

    // The value SQLite gives for the SQL, as text ("NULL" for none), or the error message.
    std::string run(const std::string &sql) {
        sqlite3_stmt *s = nullptr;
        std::string select = "SELECT " + sql + " FROM t";
        // A statement that does not compile comes back as a text with its SQL, so the comparison
        // in the test fails and shows what was generated.
        if (sqlite3_prepare_v2(db_, select.c_str(), -1, &s, nullptr) != SQLITE_OK)
            return "prepare failed: " + std::string(sqlite3_errmsg(db_)) + " in " + select;
        std::string out;
        // One step is enough because t has one row. Errors raised by the engine's functions show
        // up here and not at prepare, and are returned as "error " and the message.
        int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW)
            out = sqlite3_column_type(s, 0) == SQLITE_NULL ? "NULL"
                                                           : reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        else
            out = "error " + std::string(sqlite3_errmsg(db_));
        // Needed on the error path as well: sqlite3_close in TearDown refuses a connection that
        // still has an unfinalized statement.
        sqlite3_finalize(s);
        return out;
    }
    // Gives "1", "0" or "NULL" for a condition. The SQL is placed in the CASE twice, plain and
    // negated: UNKNOWN satisfies neither branch and falls to ELSE, which keeps it apart from
    // FALSE.
    std::string condition(const PlanBytes &p) {
        PlanReader r(p.bytes.data(), p.bytes.size());
        std::string sql = translate_condition(r, scope_);
        EXPECT_TRUE(r.at_end());
        // Tested where a condition decides, as a WHERE does.
        return run("CASE WHEN " + sql + " THEN '1' WHEN NOT (" + sql + ") THEN '0' ELSE 'NULL' END");
    }
    // The refusal of a condition's translation; none when it translates.
    std::optional<NotRunnable> refusal(const PlanBytes &p) {
        PlanReader r(p.bytes.data(), p.bytes.size());
        try {
            // The SQL is dropped and nothing is run, so a refusal seen here was made from the plan
            // alone.
            translate_condition(r, scope_);
        } catch (const NotRunnable &e) {
            return e;
        }
        return std::nullopt;
    }
    // Returns the expression unrun, so that a test can check the type descriptor beside the value.
    SqlExpr value(const PlanBytes &p) {
        PlanReader r(p.bytes.data(), p.bytes.size());
        SqlExpr e = translate_value(r, scope_);
        // A plan that is translated must also be used up. Items left over would mean that the
        // translator read an operand list as shorter than it was written.
        EXPECT_TRUE(r.at_end());
        return e;
    }

    sqlite3 *db_ = nullptr;
    ExprScope scope_;
};

// The bs2 is the number of columns on each side, here 1. Comparisons of several columns are built
// by the row helper in the conditions test.
PlanBytes cmp(uint16_t op, const PlanBytes &l, const PlanBytes &r) {
    return PlanBytes().tok(op).bs2(1).append(l).append(r);
}
PlanBytes col(int c) { return PlanBytes().col(int16_t(c)); }
PlanBytes i(int v) { return PlanBytes().i(v); }
PlanBytes s(const std::string &v) { return PlanBytes().s(v); }
// For operators with exactly two operands: no count is written between the token and the operands.
PlanBytes op(uint16_t code, const PlanBytes &l, const PlanBytes &r) {
    return PlanBytes().tok(code).append(l).append(r);
}

// One condition with the truth value expected of it, spelled as condition() returns it.
struct Case {
    const char *name;
    PlanBytes plan;
    const char *engine;  // "1" TRUE, "0" FALSE, "NULL" UNKNOWN
};

TEST_F(SqlExprTest, ConditionsGiveTheEnginesTruthValues) {
    // The building blocks for the three truth values: TRUE, UNKNOWN and FALSE in that order.
    PlanBytes one_eq_one = cmp(SQLNWTSCEquals, i(1), i(1)), null_eq_one = cmp(SQLNWTSCEquals, col(kNull), i(1)),
              one_eq_two = cmp(SQLNWTSCEquals, i(1), i(2));
    // The count is taken from the left list, and the whole left row comes before the right one.
    // Both lists must have the same length, or the reader would take right columns for left ones.
    auto row = [](uint16_t op, std::vector<PlanBytes> l, std::vector<PlanBytes> r) {
        PlanBytes p;
        p.tok(op).bs2(int16_t(l.size()));
        for (auto &x : l) p.append(x);
        for (auto &x : r) p.append(x);
        return p;
    };
    // The leading 1 counts columns as in cmp; value, lower and upper bound follow, each as a row
    // of one.
    auto between = [](PlanBytes v, PlanBytes lo, PlanBytes hi) {
        return PlanBytes().tok(SQLNWTSCBetween).bs2(1).append(v).append(lo).append(hi);
    };
    // Unlike in the comparisons the value comes first and the count after it, and the count is
    // that of the set.
    auto in = [](PlanBytes v, std::vector<PlanBytes> set) {
        PlanBytes p;
        p.tok(SQLNWTSCInSet).append(v).bs2(int16_t(set.size()));
        for (auto &x : set) p.append(x);
        return p;
    };
    // Rows compare from the left until a column decides: (1,NULL)<(2,0) is TRUE from 1<2 alone,
    // while (1,2)<(1,NULL) ties on the first column and is UNKNOWN at the second. Likewise 2
    // BETWEEN 3 AND NULL is already FALSE at the lower bound. Trailing blanks do not count in a
    // comparison, but a trailing tab does.
    Case cases[] = {
        {"1=1 AND NULL=1", PlanBytes().tok(SQLNWTSCAnd).bs2(2).append(one_eq_one).append(null_eq_one), "NULL"},
        {"NULL=1 AND 1=2", PlanBytes().tok(SQLNWTSCAnd).bs2(2).append(null_eq_one).append(one_eq_two), "0"},
        {"NULL=1 OR 1=1", PlanBytes().tok(SQLNWTSCOr).bs2(2).append(null_eq_one).append(one_eq_one), "1"},
        {"NOT NULL=1", PlanBytes().tok(SQLNWTSCNot).append(null_eq_one), "NULL"},
        {"1=2 AND 1/0=1 stops at FALSE",
         PlanBytes()
             .tok(SQLNWTSCAnd)
             .bs2(2)
             .append(one_eq_two)
             .append(cmp(SQLNWTSCEquals, op(SQLNWTVEDivide, i(1), i(0)), i(1))),
         "0"},
        {"1=1 OR 1/0=1 stops at TRUE",
         PlanBytes()
             .tok(SQLNWTSCOr)
             .bs2(2)
             .append(one_eq_one)
             .append(cmp(SQLNWTSCEquals, op(SQLNWTVEDivide, i(1), i(0)), i(1))),
         "1"},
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
    // length is in bytes of the value and not of its SQL spelling: it's has 4 although a quote
    // must be escaped in SQL, and one 'a' with a four-byte character has 5. Types without a length
    // expect 0.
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
        // The literal is judged by what SQLite reads back, so its spelling may change as long as
        // the value survives, such as 3.0 remaining a real.
        EXPECT_EQ(run(e.sql), c.value) << c.name;
        EXPECT_EQ(e.type.type, c.type) << c.name;
        EXPECT_EQ(e.type.length, c.length) << c.name;
        EXPECT_EQ(e.type.nullable, TV_FALSE) << c.name;
    }
    // The flag follows the content: the bytes of a multibyte character set it, plain ASCII text
    // does not.
    EXPECT_TRUE(value(s("a\x9b\xc0\x80\x81")).type.multibyte);
    EXPECT_FALSE(value(s("abc")).type.multibyte);
    // Asked through typeof, since reading the value as text would not show whether it was stored
    // as a blob.
    EXPECT_EQ(run("typeof(" + value(PlanBytes().tok(SQLNWTVERawConst).mem("\x01\x02")).sql + ")"), "blob");
}

TEST_F(SqlExprTest, BrokenPlansAreRefusedNamingTheFault) {
    // Each plan breaks one rule of the format: an item absent, cut short, of the wrong type, or
    // with a value outside its range. fault is the part of the message that names the rule broken.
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
        {"pass-through name without its NUL",
         cmp(SQLNWTSCEquals, PlanBytes().tok(SQLNWTVEPTFunc).mem("HEX").bs4(0), s("a")), "without its NUL"},
        {"not a type", PlanBytes().tok(SQLNWTSCIsNull).tok(SQLNWTVEParameterRef).bs4(1).tok(109), "is not a type"},
        {"a flag of 2", PlanBytes().tok(SQLNWTSCIsNull).tok(SQLNWTVECast).tok(SQLNWTTypeInteger).bs4(0).bs1(2),
         "flag of value 2"},
        {"missing operand", PlanBytes().tok(SQLNWTSCNot), "item missing"},
    };
    for (auto &c : cases) {
        PlanReader r(c.plan.bytes.data(), c.plan.bytes.size());
        try {
            translate_condition(r, scope_);
            // Reached when the translation returned normally. The loop goes on, so one run reports
            // each plan that was wrongly accepted.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const BadRequest &e) {
            // Only a part of the message is compared, which leaves the translator free to add
            // more, such as a position.
            EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

PlanBytes real(double v) { return PlanBytes().r(v); }
// For functions that take an argument list: the count is a bs2 in front of the arguments. coalesce
// and pass_through write theirs as a bs4, so the helpers cannot be exchanged.
PlanBytes fn(uint16_t code, std::vector<PlanBytes> args) {
    PlanBytes p;
    p.tok(code).bs2(int16_t(args.size()));
    for (auto &a : args) p.append(a);
    return p;
}
// A length left out is written as a null item. The plan keeps three operands either way, which is
// how SUBSTR(v, s) stays distinct from a plan that is cut off.
PlanBytes substr(PlanBytes v, PlanBytes start, std::optional<PlanBytes> length = std::nullopt) {
    PlanBytes p = PlanBytes().tok(SQLNWTVESubstr).append(v).append(start);
    return length ? p.append(*length) : p.null();
}
// The trim character stands before the value and is a null item when none is given; the cases then
// expect blanks to be trimmed.
PlanBytes trim(uint16_t spec, std::optional<PlanBytes> ch, PlanBytes v) {
    PlanBytes p = PlanBytes().tok(SQLNWTVETrim).tok(spec);
    (ch ? p.append(*ch) : p.null());
    return p.append(v);
}
// For strings, fixed tells CHAR(n) from VARCHAR(n): 12 cast with length 5 is "12   " when fixed
// and "12" when not. Target types without a length pass 0.
PlanBytes cast(uint16_t type, int32_t length, bool fixed, PlanBytes v) {
    return PlanBytes().tok(SQLNWTVECast).tok(type).bs4(length).bs1(fixed ? 1 : 0).bs2(1).append(v);
}
// Dates are day numbers: 719163 is 1970-01-01, so the day before it, 719162, is the first one that
// a cast to a time stamp refuses.
PlanBytes date(int32_t day) { return PlanBytes().tok(SQLNWTVEDateConst).bs4(day); }
// Time stamps are seconds from 1970-01-01 UTC: 86399 is 23:59:59 of that day.
PlanBytes stamp(int64_t t) { return PlanBytes().tok(SQLNWTVETimeStampConst).bs8(t); }
// Also the way to get interval operands in these tests: reinterpret(SQLNWTTypeIntervalDays, i(7))
// is 7 days.
PlanBytes reinterpret(uint16_t type, PlanBytes v) {
    return PlanBytes().tok(SQLNWTVEReinterpretCast).tok(type).append(v);
}

// Like Case, with the type the translator must report for the value. engine may be an error text,
// exactly as run() returns it.
struct ValueCase {
    const char *name;
    PlanBytes plan;
    const char *engine;  // the value as SQLite prints it, "NULL", or the engine's error
    SQLType type;
};

TEST_F(SqlExprTest, ValuesGiveTheEnginesResults) {
    // The bracket holds SQLSTATE and native error. The word "error" in front is added by run().
    const char *division_by_zero = "error [22012/306] SQL: Division by zero";
    // Integers wrap at 32 bits: 2147483647 * 2 = 4294967294 reads as -2. An interval product is
    // cut toward zero: 7 days * 2.5 = 17.5 gives 17, and -17.5 gives -17. SUBSTR counts positions
    // before the string against the length: start 0 with length 3 covers 0 to 2, so "ab". A cast
    // of day 24855 after 1970-01-01 gives 24855 * 86400 = 2147472000 seconds.
    ValueCase cases[] = {
        // Arithmetic: the 32-bit wrap of integers, REAL quotients, 22012.
        {"2147483647 + 1", op(SQLNWTVEAdd, col(kMax), i(1)), "-2147483648", JSQL_INTEGER},
        {"2147483647 * 2", op(SQLNWTVEMultiply, col(kMax), i(2)), "-2", JSQL_INTEGER},
        {"-2147483648 - 1", op(SQLNWTVESubtract, i(-2147483647 - 1), i(1)), "2147483647", JSQL_INTEGER},
        {"1 + 2.5", op(SQLNWTVEAdd, i(1), col(kTwoAndHalf)), "3.5", JSQL_REAL},
        {"7 / 2", op(SQLNWTVEDivide, i(7), i(2)), "3.5", JSQL_REAL},
        {"7 MOD -2", op(SQLNWTVEModulo, i(7), i(-2)), "1", JSQL_INTEGER},
        {"-7 MOD 2", op(SQLNWTVEModulo, i(-7), i(2)), "-1", JSQL_INTEGER},
        {"-2147483648 MOD -1", op(SQLNWTVEModulo, i(-2147483647 - 1), i(-1)), "0", JSQL_INTEGER},
        {"1 / 0", op(SQLNWTVEDivide, i(1), i(0)), division_by_zero, JSQL_REAL},
        {"1 / 0.0", op(SQLNWTVEDivide, i(1), col(kZeroReal)), division_by_zero, JSQL_REAL},
        {"1 / -0.0", op(SQLNWTVEDivide, i(1), real(-0.0)), division_by_zero, JSQL_REAL},
        {"1 MOD 0", op(SQLNWTVEModulo, i(1), i(0)), division_by_zero, JSQL_INTEGER},
        {"NULL + 1", op(SQLNWTVEAdd, col(kNull), i(1)), "NULL", JSQL_INTEGER},
        {"NULL / 0: the right side is not evaluated", op(SQLNWTVEAdd, col(kNull), op(SQLNWTVEDivide, i(1), i(0))),
         "NULL", JSQL_REAL},
        {"1 / NULL", op(SQLNWTVEDivide, i(1), col(kNull)), "NULL", JSQL_REAL},
        {"DATE - DATE", op(SQLNWTVESubtract, date(738000), date(737990)), "10", JSQL_INTERVAL_DAYS},
        {"TIMESTAMP - TIMESTAMP", op(SQLNWTVESubtract, stamp(100), stamp(40)), "60", JSQL_INTERVAL_SECONDS},
        {"inf - inf", op(SQLNWTVESubtract, real(1e308 * 10), real(1e308 * 10)), "error [22003/205] Out of range",
         JSQL_REAL},
        {"7 days * 2.5", op(SQLNWTVEMultiply, reinterpret(SQLNWTTypeIntervalDays, i(7)), real(2.5)), "17",
         JSQL_INTERVAL_DAYS},
        {"-7 days * 2.5", op(SQLNWTVEMultiply, reinterpret(SQLNWTTypeIntervalDays, i(-7)), real(2.5)), "-17",
         JSQL_INTERVAL_DAYS},
        {"2 * 7 days", op(SQLNWTVEMultiply, i(2), reinterpret(SQLNWTTypeIntervalDays, i(7))), "14", JSQL_INTERVAL_DAYS},
        {"DATE + 1", op(SQLNWTVEAdd, date(738000), i(1)), "738001", JSQL_DATE},
        {"TIMESTAMP - TIMESTAMP wraps in 64 bits", op(SQLNWTVESubtract, stamp(INT64_MIN), stamp(1)),
         "9223372036854775807", JSQL_INTERVAL_SECONDS},
        // Strings.
        {"'ab' || 'c'", op(SQLNWTVEConcatenate, s("ab"), s("c")), "abc", JSQL_STRING},
        {"'ab' || NULL", op(SQLNWTVEConcatenate, s("ab"), col(kNullText)), "NULL", JSQL_STRING},
        {"SUBSTR('abcdef', 3)", substr(col(kAbcdef), i(3)), "cdef", JSQL_STRING},
        {"SUBSTR('abcdef', 3, 2)", substr(col(kAbcdef), i(3), i(2)), "cd", JSQL_STRING},
        {"SUBSTR('abcdef', 0, 3)", substr(col(kAbcdef), i(0), i(3)), "ab", JSQL_STRING},
        {"SUBSTR('abcdef', -1, 3)", substr(col(kAbcdef), i(-1), i(3)), "a", JSQL_STRING},
        {"SUBSTR('abcdef', 7)", substr(col(kAbcdef), i(7)), "", JSQL_STRING},
        {"SUBSTR('abcdef', 5, 10)", substr(col(kAbcdef), i(5), i(10)), "ef", JSQL_STRING},
        {"SUBSTR('abcdef', 2, 0)", substr(col(kAbcdef), i(2), i(0)), "", JSQL_STRING},
        {"SUBSTR('abcdef', 2, -1)", substr(col(kAbcdef), i(2), i(-1)), "error [22011/309] SQL: Substring error",
         JSQL_STRING},
        {"SUBSTR('abcdef', NULL, -1)", substr(col(kAbcdef), col(kNull), i(-1)), "NULL", JSQL_STRING},
        {"SUBSTR counts bytes", substr(s("a\x9b\xc0\x80\x81z"), i(2), i(4)), "\x9b\xc0\x80\x81", JSQL_STRING},
        {"TRIM(BOTH FROM '  ab  ')", trim(SQLNWTTrimBoth, std::nullopt, s("  ab  ")), "ab", JSQL_STRING},
        {"TRIM(LEADING FROM '  ab  ')", trim(SQLNWTTrimLeading, std::nullopt, s("  ab  ")), "ab  ", JSQL_STRING},
        {"TRIM(TRAILING 'x' FROM 'xxaxx')", trim(SQLNWTTrimTrailing, s("x"), s("xxaxx")), "xxa", JSQL_STRING},
        {"TRIM of trim characters only", trim(SQLNWTTrimBoth, s("x"), s("xxx")), "", JSQL_STRING},
        {"TRIM by a 4-byte character",
         trim(SQLNWTTrimBoth, s("\x9b\xc0\x80\x81"),
              s("\x9b\xc0\x80\x81"
                "a")),
         "a", JSQL_STRING},
        {"TRIM by two characters", trim(SQLNWTTrimBoth, s("xy"), s("xya")), "error [22027/317] SQL: Trim error",
         JSQL_STRING},
        {"TRIM by an empty character", trim(SQLNWTTrimBoth, s(""), s("a")), "error [22027/317] SQL: Trim error",
         JSQL_STRING},
        // Arrays.
        {"array[1]", op(SQLNWTVEIndexing, col(kArray), i(1)), "1", JSQL_INTEGER},
        {"array[3] (a NULL element)", op(SQLNWTVEIndexing, col(kArray), i(3)), "NULL", JSQL_INTEGER},
        {"array[NULL]", op(SQLNWTVEIndexing, col(kArray), col(kNull)), "NULL", JSQL_INTEGER},
        {"array[0]", op(SQLNWTVEIndexing, col(kArray), i(0)),
         "error [QP999/308] SQL: Index outside dimensions of array", JSQL_INTEGER},
        {"array[4]", op(SQLNWTVEIndexing, col(kArray), i(4)),
         "error [QP999/308] SQL: Index outside dimensions of array", JSQL_INTEGER},
        // Casts.
        {"CAST(' 42' AS INTEGER)", cast(SQLNWTTypeInteger, 0, false, s(" 42")), "42", JSQL_INTEGER},
        {"CAST('42  ' AS INTEGER)", cast(SQLNWTTypeInteger, 0, false, s("42  ")), "42", JSQL_INTEGER},
        {"CAST('-2147483648' AS INTEGER)", cast(SQLNWTTypeInteger, 0, false, s("-2147483648")), "-2147483648",
         JSQL_INTEGER},
        {"CAST('2147483648' AS INTEGER)", cast(SQLNWTTypeInteger, 0, false, s("2147483648")),
         "error [42I91/318] cast() as integer: Invalid string or value out of range", JSQL_INTEGER},
        {"CAST('42a' AS INTEGER)", cast(SQLNWTTypeInteger, 0, false, s("42a")),
         "error [42I91/318] cast() as integer: Invalid string or value out of range", JSQL_INTEGER},
        {"CAST('   ' AS INTEGER)", cast(SQLNWTTypeInteger, 0, false, s("   ")),
         "error [42I91/318] cast() as integer: Invalid string or value out of range", JSQL_INTEGER},
        {"CAST('42\\t' AS INTEGER)", cast(SQLNWTTypeInteger, 0, false, s("42\t")),
         "error [42I91/318] cast() as integer: Invalid string or value out of range", JSQL_INTEGER},
        {"CAST(12 AS CHAR(5))", cast(SQLNWTTypeString, 5, true, i(12)), "12   ", JSQL_STRING},
        {"CAST(12 AS VARCHAR(5))", cast(SQLNWTTypeString, 5, false, i(12)), "12", JSQL_STRING},
        {"CAST(12345 AS CHAR(3))", cast(SQLNWTTypeString, 3, true, i(12345)),
         "error [42I91/318] cast(): Cast as CHAR(3) : target string too short", JSQL_STRING},
        {"CAST(-5 AS VARCHAR(2))", cast(SQLNWTTypeString, 2, false, i(-5)), "-5", JSQL_STRING},
        {"CAST(NULL AS CHAR(5))", cast(SQLNWTTypeString, 5, true, col(kNull)), "NULL", JSQL_STRING},
        {"CAST(23:59:59 UTC AS DATE)", cast(SQLNWTTypeDate, 0, false, stamp(86399)), "719163", JSQL_DATE},
        {"CAST(a negative TIMESTAMP AS DATE)", cast(SQLNWTTypeDate, 0, false, stamp(-1)),
         "error [42I91/318] cast(): Timestamp is out of range in cast as date", JSQL_DATE},
        {"CAST(2038-01-19 AS TIMESTAMP)", cast(SQLNWTTypeTimeStamp, 0, false, date(719163 + 24855)), "2147472000",
         JSQL_TIMESTAMP},
        {"CAST(1969-12-31 AS TIMESTAMP)", cast(SQLNWTTypeTimeStamp, 0, false, date(719162)),
         "error [42I91/318] cast(): Date '1969-12-31' is out of range in cast as timestamp", JSQL_TIMESTAMP},
        {"REINTERPRET 3.9 AS DATE", reinterpret(SQLNWTTypeDate, real(3.9)), "3", JSQL_DATE},
        {"REINTERPRET 86400.7 AS INTERVAL SECONDS", reinterpret(SQLNWTTypeIntervalSeconds, real(86400.7)), "86400",
         JSQL_INTERVAL_SECONDS},
        {"REINTERPRET 3652059 AS DATE", reinterpret(SQLNWTTypeDate, i(3652059)), "3652059", JSQL_DATE},
        {"REINTERPRET 3652060 AS DATE", reinterpret(SQLNWTTypeDate, i(3652060)), "error [22008/205] Out of range",
         JSQL_DATE},
        {"REINTERPRET 2147483648 AS INTERVAL DAYS", reinterpret(SQLNWTTypeIntervalDays, real(2147483648.0)),
         "error [22008/205] Out of range", JSQL_INTERVAL_DAYS},
        {"REINTERPRET NULL AS DATE", reinterpret(SQLNWTTypeDate, col(kNull)), "NULL", JSQL_DATE},
        // Date-time functions.
        {"EXTRACT(MONTH FROM 1970-01-01)",
         PlanBytes().tok(SQLNWTVEExtract).tok(SQLNWTDateTimeMonth).bs2(1).append(date(719163)), "1", JSQL_INTEGER},
        {"EXTRACT(SECOND FROM a time stamp)",
         PlanBytes().tok(SQLNWTVEExtract).tok(SQLNWTDateTimeSecond).bs2(1).append(stamp(86399)), "59", JSQL_INTEGER},
        {"EXTRACT(YEAR FROM a negative time stamp)",
         PlanBytes().tok(SQLNWTVEExtract).tok(SQLNWTDateTimeYear).bs2(1).append(stamp(-5)),
         "error [42I91/318] extract(): Timestamp is out of range", JSQL_INTEGER},
        {"CONVERT_TZ(ts, '', '')", fn(SQLNWTVEConvertTZ, {stamp(1000000000), s(""), s("")}), "1000000000",
         JSQL_TIMESTAMP},
        {"CONVERT_TZ(ts, 'GMT0  ', 'GMT0')", fn(SQLNWTVEConvertTZ, {stamp(1000000000), s("GMT0  "), s("GMT0")}),
         "1000000000", JSQL_TIMESTAMP},
        {"CONVERT_TZ with an invalid zone", fn(SQLNWTVEConvertTZ, {stamp(1000000000), s("No/Such_Zone"), s("")}),
         "error [42I91/318] convert_tz(): Timezone name 'No/Such_Zone' is invalid", JSQL_TIMESTAMP},
        {"CONVERT_TZ with a 51-byte zone", fn(SQLNWTVEConvertTZ, {stamp(0), s(std::string(51, 'x')), s("")}),
         "error [42I91/318] convert_tz(): Timezone name too long", JSQL_TIMESTAMP},
        {"CONVERT_TZ from a NULL zone", fn(SQLNWTVEConvertTZ, {stamp(0), col(kNullText), s("")}), "NULL",
         JSQL_TIMESTAMP},
        {"UPPER('abc')", fn(SQLNWTVEUpper, {s("abc")}), "ABC", JSQL_STRING},
        {"LOWER('AbC')", fn(SQLNWTVELower, {s("AbC")}), "abc", JSQL_STRING},
        {"UPPER(NULL)", fn(SQLNWTVEUpper, {col(kNullText)}), "NULL", JSQL_STRING},
    };
    for (ValueCase &c : cases) {
        // An error expected in this table belongs to the run. Translation itself has to succeed,
        // since value() catches nothing.
        SqlExpr e = value(c.plan);
        EXPECT_EQ(run(e.sql), c.engine) << c.name << ": " << e.sql;
        // Checked for rows that end in NULL or an error as well: the type is settled by the
        // translation, before there is a value.
        EXPECT_EQ(e.type.type, c.type) << c.name;
    }
}

// The 10 is the declared length that the descriptor test reads back. The value comes from
// kParameters by id, and type may be changed to use a NULL as another type.
PlanBytes param(int32_t id, uint16_t type = SQLNWTTypeString) {
    return PlanBytes().tok(SQLNWTVEParameterRef).bs4(id).tok(type).bs4(10).bs4(1);
}
// Without an ESCAPE clause the third operand is still written, as a null item.
PlanBytes like(const PlanBytes &v, const PlanBytes &pattern) {
    return PlanBytes().tok(SQLNWTSCLikeAnsi).append(v).append(pattern).null();
}
// The escape is a plan of its own and may be a constant or a parameter. That decides when a bad
// one is noticed: at translation for a constant, at the run for a parameter.
PlanBytes like(const PlanBytes &v, const PlanBytes &pattern, const PlanBytes &escape) {
    return PlanBytes().tok(SQLNWTSCLikeAnsi).append(v).append(pattern).append(escape);
}
PlanBytes regexp(const PlanBytes &v, const PlanBytes &pattern) {
    return PlanBytes().tok(SQLNWTSCLikeRegexp).append(v).append(pattern);
}
// Writes the short form that scope_.subquery reads back: the table token and the index of one of
// the queries in SetUp, not a real table plan.
PlanBytes subquery(int k) { return PlanBytes().tok(SQLNWTRSTable).bs4(k); }
PlanBytes in_subquery(const PlanBytes &v, int k) {
    return PlanBytes().tok(SQLNWTSCInSubquery).append(v).append(subquery(k));
}

TEST_F(SqlExprTest, PatternsAndSubqueriesGiveTheEnginesTruthValues) {
    // Shared by the escapes of two characters and of none: ESCAPE takes exactly one.
    const char *escape_character = "error [22019/319] SQL: Invalid escape character";
    // Blanks at the end count in LIKE although '=' ignores them. Bytes are matched as whole
    // characters: the two 'a' bytes inside \x9B\x21\x61\x61 do not satisfy '%a%', and a fifth byte
    // 'a' does. A NULL subject gives UNKNOWN even when the escape is bad. NULL IN (empty) is FALSE
    // because there is nothing to compare with, but NULL IN (1) is UNKNOWN.
    Case cases[] = {
        {"'abc' LIKE 'a%'", like(s("abc"), s("a%")), "1"},
        {"'abc' LIKE 'a_'", like(s("abc"), s("a_")), "0"},
        {"'a%c' LIKE 'a!%c' ESCAPE '!'", like(s("a%c"), s("a!%c"), s("!")), "1"},
        {"'abc' LIKE 'a!%c' ESCAPE '!'", like(s("abc"), s("a!%c"), s("!")), "0"},
        {"'a%c' LIKE 'a!%c' ESCAPE a parameter '!'", like(s("a%c"), s("a!%c"), param(1)), "1"},
        {"escape of two characters", like(s("abc"), s("a%"), param(2)), escape_character},
        {"empty escape", like(s("abc"), s("a%"), param(4)), escape_character},
        {"NULL subject", like(col(kNullText), s("a%")), "NULL"},
        {"NULL subject, bad escape", like(col(kNullText), s("a%"), param(2)), "NULL"},
        {"NULL pattern", like(s("abc"), param(0)), "NULL"},
        {"pattern as a parameter", like(s("abc"), param(3)), "1"},
        {"a literal between '%'", like(s("abxyzcd"), s("%xyz%")), "1"},
        {"a literal between '%' not held", like(s("xxyxyyz"), s("%xyz%")), "0"},
        {"a literal held inside a four-byte character", like(s("\x9B\x21\x61\x61"), s("%a%")), "0"},
        {"a literal after a four-byte character",
         like(s("\x9B\x21\x61\x61"
                "a"),
              s("%a%")),
         "1"},
        {"lead bytes across two characters", like(s("\x9B\x21\x9B\x9B\x9B\x9B"), s("%\x9B\x9B\x9B\x9B%")), "0"},
        {"an escaped '%' in a literal", like(s("a%c"), s("%!%c%"), s("!")), "1"},
        {"'_' beside a literal", like(s("axyzb"), s("%x_z%")), "1"},
        {"a trailing blank of the literal", like(s("xyz"), s("%xyz %")), "0"},
        {"a trailing blank of the subject", like(s("xyz "), s("%xyz")), "0"},
        {"regular expression anchored", regexp(s("xabcx"), s("abc")), "0"},
        {"regular expression whole", regexp(s("abc"), s("abc")), "1"},
        {"regular expression from a column", regexp(col(kAbcdef), s("ab.*f")), "1"},
        {"bad regular expression as a parameter", regexp(s("abc"), param(5)), "error [QP999/215] Illegal state"},
        {"1 IN (2, NULL)", in_subquery(i(1), 0), "NULL"},
        {"1 IN (NULL, 1)", in_subquery(i(1), 1), "1"},
        {"1 IN (empty)", in_subquery(i(1), 2), "0"},
        {"NULL IN (empty)", in_subquery(col(kNull), 2), "0"},
        {"NULL IN (1)", in_subquery(col(kNull), 3), "NULL"},
        {"'a' IN ('a  ')", in_subquery(col(kA), 4), "1"},
        {"EXISTS (empty)", PlanBytes().tok(SQLNWTSCExists).append(subquery(2)), "0"},
        {"EXISTS (two rows)", PlanBytes().tok(SQLNWTSCExists).append(subquery(0)), "1"},
        {"array = array with a NULL element", cmp(SQLNWTSCEquals, col(kArray), col(kArray)), "NULL"},
        {"array IS NULL", PlanBytes().tok(SQLNWTSCIsNull).append(col(kArray)), "0"},
    };
    for (const Case &c : cases) EXPECT_EQ(condition(c.plan), c.engine) << c.name;
}

// Faults of a constant pattern are the engine's at prepare: before any row is read.
TEST_F(SqlExprTest, AConstantPatternIsCompiledAtTranslation) {
    struct {
        const char *name;
        PlanBytes plan;
        const char *sqlstate;
        int native;
    } cases[] = {
        {"escape of two characters", like(s("abc"), s("a%"), s("!!")), "22019", 319},
        {"escape of a 4-byte character", like(s("abc"), s("a%"), s("\x9b\xc0\x80\x81")), "22019", 319},
        {"invalid escape sequence", like(s("abc"), s("a!x"), s("!")), "22025", 325},
        {"bad regular expression", regexp(s("abc"), s("a[")), "QP999", 215},
    };
    for (auto &c : cases) {
        // refusal() does not run any SQL, so a fault found here is known before a row is read. The
        // escape of two characters is the same fault that the parameter case above meets only when
        // it runs.
        auto refused = refusal(c.plan);
        // ASSERT and not EXPECT, because the lines below dereference the optional.
        ASSERT_TRUE(refused) << c.name;
        EXPECT_EQ(refused->sqlstate, c.sqlstate) << c.name;
        EXPECT_EQ(refused->native, c.native) << c.name;
    }
}

// A clause without a THEN value, and a CASE without ELSE, are each written as a null item, so the
// clause count is enough to find the end of the plan.
PlanBytes searched_case(std::vector<std::pair<PlanBytes, std::optional<PlanBytes>>> clauses,
                        std::optional<PlanBytes> otherwise) {
    PlanBytes p;
    p.tok(SQLNWTVESearchedCase).bs4(int32_t(clauses.size()));
    for (auto &[when, then] : clauses) {
        p.append(when);
        then ? p.append(*then) : p.null();
    }
    return otherwise ? p.append(*otherwise) : p.null();
}
// The count is a bs4, unlike the bs2 of fn.
PlanBytes coalesce(std::vector<PlanBytes> args) {
    PlanBytes p;
    p.tok(SQLNWTVECoalesce).bs4(int32_t(args.size()));
    for (auto &a : args) p.append(a);
    return p;
}
// The language is a number that scope_.language_code turns into a code, and also selects the
// element of a multi-language value. The value may be a plain STRING too, for which the cases
// expect the code "und  ".
PlanBytes ml(uint16_t code, int32_t language, const PlanBytes &v) {
    return PlanBytes().tok(code).bs4(language).bs2(1).append(v);
}
// The name has to end in a NUL inside its memory item; the broken-plan test shows the refusal
// without it. It is added here so that callers pass the bare name.
PlanBytes pass_through(const std::string &name, std::vector<PlanBytes> args) {
    PlanBytes p;
    p.tok(SQLNWTVEPTFunc).mem(name + std::string(1, '\0')).bs4(int32_t(args.size()));
    for (auto &a : args) p.append(a);
    return p;
}

TEST_F(SqlExprTest, ChoicesAndLanguagesGiveTheEnginesResults) {
    PlanBytes one_eq_one = cmp(SQLNWTSCEquals, i(1), i(1)), null_eq_one = cmp(SQLNWTSCEquals, col(kNull), i(1));
    // A trap for operands that must stay unevaluated: if SQLite reached it, the result would be
    // the error 22012 and not the value expected.
    PlanBytes division_by_zero = op(SQLNWTVEDivide, i(1), i(0));
    // A simple CASE compares with '=', and NULL = NULL is UNKNOWN, so the clause does not match
    // and ELSE gives 2.
    PlanBytes simple_null =
        PlanBytes().tok(SQLNWTVESimpleCase).append(col(kNull)).bs4(1).append(col(kNull)).append(i(1)).append(i(2));
    // The match goes by the engine's string equality, where trailing blanks do not count. The
    // missing ELSE would give NULL if plain SQLite equality were used.
    PlanBytes simple_padded =
        PlanBytes().tok(SQLNWTVESimpleCase).append(col(kA)).bs4(1).append(s("a  ")).append(i(1)).null();
    // The result type covers the branches not taken as well: THEN 1 ELSE 2.5 gives "1.0", and
    // COALESCE(NULL, 1, 1/0) is REAL because a quotient is. A scalar subquery gives NULL for no
    // row and the error 21000 for two. HEX of the joined RAW values shows 000102, so a NUL byte
    // does not end the value.
    ValueCase cases[] = {
        {"CASE NULL WHEN NULL THEN 1 ELSE 2", simple_null, "2", JSQL_INTEGER},
        {"CASE 'a' WHEN 'a  ' THEN 1", simple_padded, "1", JSQL_INTEGER},
        {"CASE WHEN UNKNOWN THEN 1 ELSE 2", searched_case({{null_eq_one, i(1)}}, i(2)), "2", JSQL_INTEGER},
        {"CASE WHEN TRUE THEN 1 ELSE 2.5", searched_case({{one_eq_one, i(1)}}, real(2.5)), "1.0", JSQL_REAL},
        {"CASE WHEN UNKNOWN THEN 1", searched_case({{null_eq_one, i(1)}}, std::nullopt), "NULL", JSQL_INTEGER},
        {"the first match wins, the rest is not evaluated",
         searched_case({{one_eq_one, i(1)}, {cmp(SQLNWTSCEquals, division_by_zero, i(1)), i(2)}}, division_by_zero),
         "1.0", JSQL_REAL},
        {"CASE WHEN 1=2 AND 1/0=1 stops at FALSE",
         searched_case({{PlanBytes()
                             .tok(SQLNWTSCAnd)
                             .bs2(2)
                             .append(cmp(SQLNWTSCEquals, i(1), i(2)))
                             .append(cmp(SQLNWTSCEquals, division_by_zero, i(1))),
                         i(1)}},
                       i(2)),
         "2", JSQL_INTEGER},
        {"COALESCE(NULL, 1, 1/0)", coalesce({col(kNull), i(1), division_by_zero}), "1.0", JSQL_REAL},
        {"COALESCE(NULL, NULL)", coalesce({col(kNull), col(kNull)}), "NULL", JSQL_INTEGER},
        {"COALESCE(2)", coalesce({i(2)}), "2", JSQL_INTEGER},
        {"scalar subquery of one row", PlanBytes().tok(SQLNWTVEScalarSubquery).append(subquery(3)), "1", JSQL_INTEGER},
        {"scalar subquery of no row", PlanBytes().tok(SQLNWTVEScalarSubquery).append(subquery(2)), "NULL",
         JSQL_INTEGER},
        {"scalar subquery of two rows", PlanBytes().tok(SQLNWTVEScalarSubquery).append(subquery(0)),
         "error [21000/310] SQL: Cardinality violation", JSQL_INTEGER},
        {"MLOneLang in the language asked", ml(SQLNWTVEMLOneLang, 0, col(kMultiLanguage)), "a", JSQL_STRING},
        {"MLLangOf in the language asked", ml(SQLNWTVEMLLangOf, 0, col(kMultiLanguage)), "en_US", JSQL_STRING},
        {"MLCheckInLang in the language asked", ml(SQLNWTVEMLCheckInLang, 0, col(kMultiLanguage)), "1", JSQL_INTEGER},
        {"MLOneLang found in another", ml(SQLNWTVEMLOneLang, 1, col(kMultiLanguage)), "b", JSQL_STRING},
        {"MLLangOf found in another", ml(SQLNWTVEMLLangOf, 1, col(kMultiLanguage)), "de_DE", JSQL_STRING},
        {"MLCheckInLang found in another", ml(SQLNWTVEMLCheckInLang, 1, col(kMultiLanguage)), "0", JSQL_INTEGER},
        {"MLOneLang of a STRING", ml(SQLNWTVEMLOneLang, 1, col(kA)), "a", JSQL_STRING},
        {"MLLangOf of a STRING", ml(SQLNWTVEMLLangOf, 1, col(kA)), "und  ", JSQL_STRING},
        {"MLCheckInLang of a STRING", ml(SQLNWTVEMLCheckInLang, 1, col(kA)), "0", JSQL_INTEGER},
        {"MLLangOf of NULL", ml(SQLNWTVEMLLangOf, 1, col(kNullText)), "NULL", JSQL_STRING},
        {"pass-through HEX", pass_through("hex", {s("ab")}), "6162", JSQL_STRING},
        {"RAW || RAW keeps every byte",
         pass_through("HEX", {op(SQLNWTVEConcatenate, PlanBytes().tok(SQLNWTVERawConst).mem(std::string("\0\1", 2)),
                                 PlanBytes().tok(SQLNWTVERawConst).mem("\2"))}),
         "000102", JSQL_STRING},
    };
    for (ValueCase &c : cases) {
        SqlExpr e = value(c.plan);
        EXPECT_EQ(run(e.sql), c.engine) << c.name << ": " << e.sql;
        EXPECT_EQ(e.type.type, c.type) << c.name;
    }
}

TEST_F(SqlExprTest, OutputTypesAreTheEnginesDescriptors) {
    // Descriptors alone are examined through this; the expressions are not run.
    auto type = [&](const PlanBytes &p) { return value(p).type; };
    // Branches of equal length, 3 and 3, keep variance 1, the one a fixed CHAR cast has. The next
    // case mixes 3 and 5: the length is the larger and the variance becomes 3, as for a VARCHAR
    // cast.
    OutType t = type(searched_case({{cmp(SQLNWTSCEquals, i(1), i(1)), s("abc")}}, s("xyz")));
    EXPECT_EQ(t.length, 3u);
    EXPECT_EQ(t.variance, 1);
    EXPECT_EQ(t.nullable, TV_FALSE);
    t = type(searched_case({{cmp(SQLNWTSCEquals, i(1), i(1)), s("abc")}}, s("vwxyz")));
    EXPECT_EQ(t.length, 5u);
    EXPECT_EQ(t.variance, 3);
    // Without ELSE no clause may match, so the result can be NULL although the THEN value cannot.
    EXPECT_EQ(type(searched_case({{cmp(SQLNWTSCEquals, i(1), i(1)), i(1)}}, std::nullopt)).nullable, TV_TRUE);
    // Stays nullable even though both arguments are constants that are not.
    EXPECT_EQ(type(coalesce({i(1), i(2)})).nullable, TV_TRUE);
    EXPECT_EQ(type(PlanBytes().tok(SQLNWTVEScalarSubquery).append(subquery(3))).nullable, TV_TRUE);
    EXPECT_EQ(type(op(SQLNWTVEAdd, i(1), i(2))).nullable, TV_FALSE);
    // One nullable operand makes the sum nullable; with two constants, as above, it is not.
    EXPECT_EQ(type(op(SQLNWTVEAdd, i(1), param(0, SQLNWTTypeInteger))).nullable, TV_TRUE);
    OutType p = type(param(1, SQLNWTTypeString));
    EXPECT_EQ(p.type, JSQL_STRING);
    EXPECT_EQ(p.length, 10u);
    EXPECT_EQ(p.variance, 2);
    EXPECT_TRUE(p.multibyte);
    // The lengths add up: 3 + 2 = 5.
    OutType concat = type(op(SQLNWTVEConcatenate, s("abc"), s("de")));
    EXPECT_EQ(concat.length, 5u);
    // The length stays that of the source, 6, although a start at 2 leaves at most 5 bytes: it is
    // an upper bound, and the variance says that values may be shorter.
    OutType sub = type(substr(s("abcdef"), i(2)));
    EXPECT_EQ(sub.length, 6u);
    EXPECT_EQ(sub.variance, 3);
    OutType c = type(cast(SQLNWTTypeString, 8, true, i(1)));
    EXPECT_EQ(c.length, 8u);
    EXPECT_EQ(c.variance, 1);
    EXPECT_EQ(type(cast(SQLNWTTypeString, 8, false, i(1))).variance, 3);
    OutType lang = type(ml(SQLNWTVEMLLangOf, 0, col(kMultiLanguage)));
    EXPECT_EQ(lang.length, 5u);
    OutType pt = type(pass_through("HEX", {s("a")}));
    EXPECT_EQ(pt.length, 1234u);
    EXPECT_EQ(pt.nullable, TV_TRUE);
    // Taking one element leaves a plain value: depth goes from the 3 of the array to 1.
    EXPECT_EQ(type(op(SQLNWTVEIndexing, col(kArray), i(1))).depth, 1);
    // SUBSTR of a RAW is a RAW, but an empty STRING when it starts beyond the end.
    PlanBytes raw = PlanBytes().tok(SQLNWTVERawConst).mem("\1\2");
    // The value has two bytes, so a start at 2 still reaches the last one, and a start at 3 is the
    // first that lies beyond the end.
    EXPECT_EQ(run("typeof(" + value(substr(raw, i(2))).sql + ")"), "blob");
    EXPECT_EQ(run("typeof(" + value(substr(raw, i(3))).sql + ")"), "text");
}

// What the driver cannot run as the engine would is refused before it runs, never answered
// with other rows.
TEST_F(SqlExprTest, WhatTheDriverCannotRunIsRefused) {
    // These plans are well formed, unlike those of the broken-plan test: the reader can take them
    // apart, but what they ask for has no equivalent. The language case asks for number 5 of a
    // value that has two.
    struct {
        const char *name;
        PlanBytes plan;
        const char *sqlstate;
    } cases[] = {
        {"a STRING compared with an INTEGER", cmp(SQLNWTSCEquals, col(kA), i(1)), "QP999"},
        {"an array in arithmetic", cmp(SQLNWTSCEquals, op(SQLNWTVEAdd, col(kArray), i(1)), i(1)), "QP999"},
        {"an unknown pass-through function", cmp(SQLNWTSCEquals, pass_through("no_such_function", {s("a")}), s("a")),
         "ab123"},
        {"text_content without a text table",
         cmp(SQLNWTSCEquals, PlanBytes().tok(SQLNWTVETextContent).append(i(1)).append(s("E")).bs4(100), s("a")),
         "QP999"},
        {"a CAST pair the engine does not make",
         cmp(SQLNWTSCEquals, cast(SQLNWTTypeInteger, 0, false, real(1.5)), i(1)), "QP999"},
        {"a language beyond the value's", cmp(SQLNWTSCEquals, ml(SQLNWTVEMLOneLang, 5, col(kMultiLanguage)), s("a")),
         "QP999"},
    };
    for (auto &c : cases) {
        auto refused = refusal(c.plan);
        ASSERT_TRUE(refused) << c.name;
        // The message is printed along with the code, since most of these cases share QP999 and
        // the text tells which rule refused.
        EXPECT_EQ(refused->sqlstate, c.sqlstate) << c.name << ": " << refused->what();
    }
    auto unknown = refusal(cmp(SQLNWTSCEquals, pass_through("nope", {}), s("a")));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->native, 333);
    // An exact comparison: the name shows up without the NUL it carries in the plan.
    EXPECT_STREQ(unknown->what(), "Cannot evaluate pass-through function 'nope'");
}

TEST_F(SqlExprTest, NestingAndSizeBeyondReasonAreRefused) {
    PlanBytes big;
    // The count 2000 fits the bs2. With 600 bytes for each member the constants alone come to
    // 1,200,000 bytes, so this plan is refused for its size while its nesting stays flat.
    big.tok(SQLNWTSCInSet).append(s("x")).bs2(2000);
    for (int n = 0; n < 2000; ++n) big.append(s(std::string(600, 'y')));
    EXPECT_TRUE(refusal(big));
    PlanBytes p;
    // Each NOT encloses the next one, so the nesting is 100000 deep while the plan has few bytes.
    // It must end in NotRunnable and not in an exhausted stack.
    for (int n = 0; n < 100000; ++n) p.tok(SQLNWTSCNot);
    p.append(cmp(SQLNWTSCEquals, i(1), i(1)));
    EXPECT_TRUE(refusal(p));
    PlanBytes shallow;
    // Ordinary nesting must still work, so the limit has to lie above this. The number is even, so
    // the negations cancel out and 1=1 stays TRUE.
    for (int n = 0; n < 20; ++n) shallow.tok(SQLNWTSCNot);
    shallow.append(cmp(SQLNWTSCEquals, i(1), i(1)));
    EXPECT_EQ(condition(shallow), "1");
}

TEST_F(SqlExprTest, KeysGroupPaddedStringsAndPlaceNulls) {
    // Two spellings of 'a' that differ in trailing blanks, two NULLs and one 'b': enough to see
    // whether a key joins what the engine holds equal.
    ASSERT_EQ(sqlite3_exec(db_, "CREATE TABLE k(v TEXT); INSERT INTO k VALUES ('a'), ('a  '), (NULL), (NULL), ('b')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Put together by hand instead of translated, since the key functions need just the SQL and
    // its type.
    SqlExpr v;
    v.sql = "v";
    v.type.type = JSQL_STRING;
    // The first column of every row, NULL as "-".
    auto texts = [&](const std::string &sql) {
        sqlite3_stmt *st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        std::string out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // A null pointer stands for an SQL NULL. The text belongs to the statement and is
            // valid until the next step, so it is copied into out at once.
            auto t = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            out += (t ? t : "-") + std::string(";");
        }
        sqlite3_finalize(st);
        return out;
    };
    // The groups are 'b' with 1 row, 'a' with 2 and NULL with 2. Sorting by the count keeps the
    // result independent of the order in which SQLite yields the groups.
    EXPECT_EQ(texts("SELECT count(*) FROM k GROUP BY " + equality_key(v) + " ORDER BY 1"), "1;2;2;");
    // NULLs come last when ascending and first when descending, the reverse of SQLite's own
    // default. rtrim is selected because the two forms of 'a' tie and may come in either order.
    EXPECT_EQ(texts("SELECT rtrim(v) FROM k ORDER BY " + order_key(v, false).text()), "a;a;b;-;-;");
    EXPECT_EQ(texts("SELECT rtrim(v) FROM k ORDER BY " + order_key(v, true).text()), "-;-;b;a;a;");
}

// The SUM of INTEGERs for pushed groups: a sum beyond 32 bits is refused, not wrapped.
TEST_F(SqlExprTest, IntegerSumsBeyond32BitsAreRefused) {
    // Starts at the largest INTEGER with a NULL and a negative value beside it, so the sum is in
    // range at first: 2147483647 - 5 = 2147483642, the NULL being passed over.
    ASSERT_EQ(sqlite3_exec(db_, "CREATE TABLE n(v INTEGER); INSERT INTO n VALUES (2147483647), (NULL), (-5)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(run("(SELECT eng_isum(v) FROM n)"), "2147483642");
    // A sum without a single value is NULL and not 0.
    EXPECT_EQ(run("(SELECT eng_isum(v) FROM n WHERE v IS NULL)"), "NULL");
    // Now 2147483642 + 10 = 2147483652, which is 5 above the largest INTEGER.
    ASSERT_EQ(sqlite3_exec(db_, "INSERT INTO n VALUES (10)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(run("(SELECT eng_isum(v) FROM n)"), "error [22003/205] Out of range");
}

TEST(MsqliteEngineError, TheMessageOfAnEngineErrorIsTakenApart) {
    // The form is SQLSTATE, slash, native error in brackets, then a blank and the text. This is
    // the shape in which the engine's functions report errors through SQLite's message. No
    // database is needed to take it apart, hence TEST without the fixture.
    auto e = engine_error("[22012/306] SQL: Division by zero");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->sqlstate, "22012");
    EXPECT_EQ(e->native, 306);
    EXPECT_EQ(e->text, "SQL: Division by zero");
    // SQLite's own messages have no bracket and must not be taken for an error of the engine. A
    // bracket without a native number is turned down as well, and a null message gives no error
    // instead of being read.
    EXPECT_FALSE(engine_error("no such column: x"));
    EXPECT_FALSE(engine_error("[22012/] x"));
    EXPECT_FALSE(engine_error(nullptr));
}

}  // namespace
}  // namespace msqlite
