// msqlib's factory: the text of each operation over translated run-time nodes, run by SQLite
// with msqlite's functions and collations on a row, so that its value is the engine's; and
// the refusals that keep work in the engine.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "engine_functions.h"
#include "native_factory.h"
#include "native_printer.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/NetWork/SQLDriverLibraryHooks.h"
#include "sql/RowSource/Native/SQLColumnRef2NatValueExprMap.h"
#include "sql/RowSource/Native/SQLRSNatColumnRefs.h"
#include "sql/RowSource/Native/SQLRSNatTable.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCArithmetic.h"
#include "sql/RowSource/SC/SQLRSSCBetween.h"
#include "sql/RowSource/SC/SQLRSSCComparison.h"
#include "sql/RowSource/SC/SQLRSSCConstants.h"
#include "sql/RowSource/SC/SQLRSSCInSet.h"
#include "sql/RowSource/SC/SQLRSSCNot.h"
#include "sql/RowSource/SC/SQLRSSCStringOperators.h"
#include "sql/RowSource/tests/SQLRSTestSupport.h"
#include "tests/query_plan.h"

namespace {

using namespace rstest;

// SetUp stores this plain function in the ComboGetSQLRSNatStatementFactory hook, so it takes no
// arguments and returns the shared instance, which callers must not free.
SQLRSNatStatementFactory *factory() { return &msqlib::NativeFactory::Instance(); }

// The row the texts run against: c0 INTEGER 2147483647, c1 STRING 'ab', c2 REAL 2.5.
const char *const kRow = "(SELECT 2147483647 AS c0, 'ab' AS c1, 2.5 AS c2)";

// Index i runs from 0 to 2 and picks the type that matches column c<i> of kRow. SetUp repeats the
// same type list for the map, so kRow and the two lists have to change together.
SQLRSSCValueExpr *column(int i) {
    static const SQLType types[] = {JSQL_INTEGER, JSQL_STRING, JSQL_REAL};
    return Col(i, SQLColumnDescriptor("", types[i], TV_FALSE, 1));
}

// Each case takes one path: a run-time node is translated through map, printed() turns the result
// into SQL text, and run() evaluates that text over kRow. The text and the value are checked
// separately, so a change of wording can be told from a change of meaning.
class NativeFactoryTest : public testing::Test {
protected:
    void SetUp() override {
        // The final 0 keeps a QVE_SHLIB already set in the environment; the build's directory is
        // only the default.
        setenv("QVE_SHLIB", UXSCONVERT_LIBRARY_DIR, 0);
        ComboGetSQLRSNatStatementFactory = factory;
        // The level is filled in column order, because column(i) has to come out as c<i>. The
        // reference points at table.alias, whose printed name is settled later, in printed().
        for (int i = 0; i < 3; ++i) {
            static const SQLType types[] = {JSQL_INTEGER, JSQL_STRING, JSQL_REAL};
            level.Insert(RefPtr<SQLRSNatValueExpr>(new SQLRSNatColRef(&table.alias,
                                                                      SQLRSNatText(("c" + std::to_string(i)).c_str()),
                                                                      SQLColumnDescriptor("", types[i], TV_FALSE, 1))));
        }
        map.Push(&level);
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        // The printed texts call eng_real, eng_div and eng_mod and name the msq_str collation. A
        // plain SQLite connection has none of them and would refuse to prepare such a text.
        msqlite::register_engine_functions(db);
    }
    // Undoes SetUp: the level leaves the map while both still exist, and the hook is cleared so
    // that no later test in the process finds this factory by accident.
    void TearDown() override {
        map.Pop();
        sqlite3_close(db);
        ComboGetSQLRSNatStatementFactory = nullptr;
    }
    template <class Node>
    std::string printed(Node &node) {
        // The alias is printed first, with the same printer and context as the node, so that the
        // node's columns come out as t1.c0 and so on. Clearing the text then leaves only the
        // node's own SQL.
        msqlib::NativePrinter printer;
        SQLRSNatPrintCtxt ctxt;
        table.alias.print(printer, ctxt);  // the row's alias is t1
        printer.text.clear();
        node.print(printer, ctxt);
        return printer.text;
    }
    // The value SQLite gives the text over the row, or its error message.
    std::string run(const std::string &value) {
        // The alias t1 must be the one printed() settled on, since the value refers to its columns
        // through it.
        std::string sql = "SELECT " + value + " FROM " + kRow + " t1";
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
        std::string out;
        // Some errors appear only while the row is computed, such as a zero divisor in eng_div, so
        // the step can fail after a clean prepare. NULL gets its own word because
        // sqlite3_column_text returns a null pointer for it.
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            out = sqlite3_column_type(st, 0) == SQLITE_NULL
                      ? "NULL"
                      : reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        else
            out = sqlite3_errmsg(db);
        // The text or error message has been copied into out by now; the column's text pointer
        // does not outlive the statement.
        sqlite3_finalize(st);
        return out;
    }

    // Declaration order matters here: members are destroyed in reverse, so the table name outlives
    // the level whose column references point at its alias, and the level outlives the map.
    SQLRSNatTableName table{"v", SQLSchemaPtr(), nullptr};
    SQLColumnRef2NatValueExprMap::Level level{4};
    SQLColumnRef2NatValueExprMap map;
    sqlite3 *db = nullptr;
};

// SQLite computes integers in 64 bits, so the text folds results back to 32. For c0 + 1:
// 2147483648 + 2147483648 = 4294967296, masked to 0, minus 2147483648 gives -2147483648. For c0 *
// 2: 4294967294 + 2147483648 = 6442450942, masked to 2147483646, gives -2. The parentheses and the
// blank before -1 keep two minus signs from meeting, as "--" starts an SQL comment.
TEST_F(NativeFactoryTest, ValuesPrintAndRunAsTheEngineComputesThem) {
    struct Row {
        const char *name;
        std::function<SQLRSSCValueExpr *()> node;
        const char *text;
        const char *value;
    } rows[] = {
        {"integer add wraps in 32 bits", [] { return new SQLRSSCAdd(column(0), Int(1)); },
         "(((((t1.c0)+(1)) + 2147483648) & 4294967295) - 2147483648)", "-2147483648"},
        {"integer multiply wraps", [] { return new SQLRSSCMultiply(column(0), Int(2)); },
         "(((((t1.c0)*(2)) + 2147483648) & 4294967295) - 2147483648)", "-2"},
        {"real subtract", [] { return new SQLRSSCSubtract(column(2), Int(1)); }, "eng_real(1,t1.c2,1)", "1.5"},
        {"a negative constant after the operator", [] { return new SQLRSSCSubtract(column(0), Int(-1)); },
         "(((((t1.c0)-( -1)) + 2147483648) & 4294967295) - 2147483648)", "-2147483648"},
        {"quotient", [] { return new SQLRSSCDivide(column(2), Int(2)); }, "eng_div(t1.c2,2)", "1.25"},
        {"zero divisor", [] { return new SQLRSSCDivide(column(0), Int(0)); }, "eng_div(t1.c0,0)", "[22012/"},
        {"modulo", [] { return new SQLRSSCModulo(column(0), Int(10)); }, "eng_mod(t1.c0,10)", "7"},
        {"a quoted literal", [] { return Str("O'Neil"); }, "'O''Neil'", "O'Neil"},
    };
    for (const Row &row : rows) {
        std::unique_ptr<SQLRSSCValueExpr> node(row.node());
        RefPtr<SQLRSNatValueExpr> native = node->createNatValueExpr(&map, nullptr);
        const std::string t = printed(*native);
        EXPECT_EQ(t, row.text) << row.name;
        // rfind with position 0 tests for a prefix, so the zero-divisor row needs to give only the
        // start of its error message.
        EXPECT_EQ(run(t).rfind(row.value, 0), 0u) << row.name << ": " << run(t);
    }
}

// The string rows show blank padding: 'ab' equals 'ab  ' and does not differ from 'ab '. BETWEEN
// is printed as two comparisons; with c0 = 2147483647 the first holds and the second, <= 5, fails,
// hence 0. Truth values come back from SQLite as 1 and 0.
TEST_F(NativeFactoryTest, ConditionsPrintAndRunAsTheEngineDecidesThem) {
    struct Row {
        const char *name;
        std::function<SQLRSSCSearchCond *()> node;
        const char *text;
        const char *value;
    } rows[] = {
        {"padded equality", [] { return Cmp(column(1), SQL_COMP_EQ, Str("ab  ")); },
         "(t1.c1 COLLATE msq_str)=('ab  ' COLLATE msq_str)", "1"},
        {"padded inequality", [] { return Cmp(column(1), SQL_COMP_NE, Str("ab ")); },
         "(t1.c1 COLLATE msq_str)<>('ab ' COLLATE msq_str)", "0"},
        {"string order", [] { return Cmp(column(1), SQL_COMP_LT, Str("b")); },
         "((t1.c1 COLLATE msq_str)<('b' COLLATE msq_str))", "1"},
        {"numbers of two types", [] { return Cmp(column(2), SQL_COMP_GE, Int(2)); }, "(t1.c2>=2)", "1"},
        {"BETWEEN", [] { return new SQLRSSCBetween(Exprs({column(0)}), Exprs({Int(0)}), Exprs({Int(5)})); },
         "(t1.c0>=0) AND (t1.c0<=5)", "0"},
        {"IN list",
         [] {
             return new SQLRSSCInSet(column(0), Exprs({Int(1), Int(2147483647)}));
         },
         "(t1.c0 IN (1,2147483647))", "1"},
        {"NOT", [] { return new SQLRSSCNot(Cmp(column(0), SQL_COMP_EQ, Int(1))); }, "NOT(t1.c0=1)", "1"},
    };
    for (const Row &row : rows) {
        std::unique_ptr<SQLRSSCSearchCond> node(row.node());
        RefPtr<SQLRSNatSearchCond> native = node->createNatSearchCond(&map, nullptr);
        const std::string t = printed(*native);
        EXPECT_EQ(t, row.text) << row.name;
        // The whole result is compared here, unlike the value test, because a condition yields
        // just 1 or 0 and an error message must not pass.
        EXPECT_EQ(run(t), row.value) << row.name;
    }
}

// String comparisons search a string key's index, which msqlite keeps in the string collation.
TEST_F(NativeFactoryTest, StringComparisonsSearchAStringKeyIndex) {
    // SQLite uses an index for a comparison only when both have the same collation, so v_x is
    // declared with the msq_str that the printed comparisons carry.
    ASSERT_EQ(
        sqlite3_exec(db, "CREATE TABLE v(c0 INTEGER, c1 TEXT, c2 REAL); CREATE INDEX v_x ON v(c1 COLLATE msq_str)",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    // Equality, an open range, a closed range and an IN list: the comparison shapes that an
    // ordered index can answer by searching.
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
        RefPtr<SQLRSNatSearchCond> native = condition->createNatSearchCond(&map, nullptr);
        // The table is given the alias t1 because the printed condition names its columns through
        // it.
        const std::string plan = msqlite::test::query_plan(db, "SELECT c0 FROM v t1 WHERE " + printed(*native));
        EXPECT_TRUE(msqlite::test::searches_only(plan)) << plan;
    }
}

// What has no rendering with the engine's meaning is refused: the engine keeps it.
TEST_F(NativeFactoryTest, RefusalsKeepTheWorkInTheEngine) {
    // Every row must throw SQLExUnsupported during translation, before any text is printed. The
    // lambdas capture this because they translate through the fixture's map.
    struct Row {
        const char *name;
        std::function<void()> translate;
        const char *reason;
    } rows[] = {
        {"concatenation",
         [this] {
             // The temporary unique_ptr owns the node, so it is freed even though the translation
             // throws.
             std::unique_ptr<SQLRSSCValueExpr>(new SQLRSSCConcatenate(column(1), Str("x")))
                 ->createNatValueExpr(&map, nullptr);
         },
         "Concatenation not run by msqlib"},
        {"arithmetic on a string",
         [this] {
             std::unique_ptr<SQLRSSCValueExpr>(new SQLRSSCAdd(column(1), Int(1)))->createNatValueExpr(&map, nullptr);
         },
         "Arithmetic on types"},
        {"a comparison of a number with a string",
         [this] {
             std::unique_ptr<SQLRSSCSearchCond>(Cmp(column(0), SQL_COMP_EQ, Str("1")))
                 ->createNatSearchCond(&map, nullptr);
         },
         "A comparison of types"},
        {"a comparison operator above 5",
         [this] {
             // The cast makes an operator number that the factory has no SQL operator for; the
             // refusal names that number.
             std::unique_ptr<SQLRSSCSearchCond>(Cmp(column(0), SQLCompOperator(6), Int(1)))
                 ->createNatSearchCond(&map, nullptr);
         },
         "Comparison operator 6"},
    };
    for (const Row &row : rows) {
        try {
            row.translate();
            // Reached only when the translation returned normally. An exception of another type is
            // not caught here, and gtest reports it as a failure of the test.
            ADD_FAILURE() << row.name << " was not refused";
        } catch (const SQLExUnsupported &e) {
            const std::string reason = e.GetMessageText()->GetString();
            // The reason is searched for inside the message, so the rows can leave out details
            // such as which types were involved.
            EXPECT_NE(reason.find(row.reason), std::string::npos) << row.name << ": " << reason;
        }
    }
}

}  // namespace
