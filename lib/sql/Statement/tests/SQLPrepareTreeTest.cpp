// Whole statements prepared over the sample dictionary: result descriptors, parameter
// types, the semantic errors and the where-used callback.
#include "sql/Statement/SQLPrepareTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbc/kfx_references.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/Statement/tests/SQLPrepareTreeFixture.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/SQLVTRetryFilter.h"
#include "sql/VTNode/SQLVTSort.h"
#include "sql/VTNode/SQLVTWhereUsedMgr.h"

namespace {

// Prepares whole statements over the small sample dictionary and looks at what comes out: result
// columns, parameter types, error texts, nodes and where-used reports. Most tests are tables of
// statements whose outcome is turned into one string by the fixture's failure, columns or
// described, so a case is a text and the string expected. Others keep the SQLPreparedTree and ask
// its root or treeData directly. The fixture drops the schema manager's state before and after
// each test, but this vector and the reference switch outlast a test and are reset by the tests
// that use them.
std::vector<std::string> reported;
// Puts the kind first, so column cusno arrives as "3 pxcus010.cusno".
void Report(const char *name, int kind) { reported.push_back(std::to_string(kind) + " " + name); }

// Shows how the select items turn into columns. A computed item has an empty name, hence ":1/1"
// for cusno + 1. The combined column ckey delivers its parts code and cusno instead of itself. An
// integer divided by an integer takes the type that amount has, 4, while a sum of integers keeps
// type 1. The company number column is called _compnr in native mode and company_nr in ANSI mode.
TEST_F(PrepareTreeTest, ResultDescriptors) {
    struct Case {
        const char *text;
        const char *columns;  // name:type/depth
        // The default lets the native rows leave the mode out.
        int mode = 0;
    } cases[] = {
        {"SELECT cusno, name FROM pxcus010", "cusno:1/1 name:2/1"},
        {"SELECT c.name AS n, amount FROM pxcus010 c", "n:2/1 amount:4/1"},
        {"SELECT * FROM pxord400", "ordno:1/1 cusno:1/1 status:1/1 _compnr:1/1"},
        {"SELECT * FROM pxord400", "ordno:1/1 cusno:1/1 status:1/1 company_nr:1/1", 0x10},
        {"SELECT pxord400.* FROM pxcus010, pxord400", "ordno:1/1 cusno:1/1 status:1/1 _compnr:1/1"},
        {"SELECT cusno + 1, amount * 2, name & 'x' FROM pxcus010", ":1/1 :4/1 :2/1"},
        {"SELECT cusno / 2 AS half FROM pxcus010", "half:4/1"},
        {"SELECT name(2), code(1) AS m FROM pxcus010", ":2/1 m:2/1"},
        {"SELECT ckey FROM pxcus010", "code:2/1 cusno:1/1"},
        {"SELECT status FROM pxord400 WHERE status = pxstatus.closed", "status:1/1"},
    };
    for (const Case &c : cases) {
        // The exception is caught for each case, so one statement that fails is reported with its
        // message and the rest still run.
        try {
            SQLPreparedTree tree = SQLPrepareTree(c.text, c.mode);
            EXPECT_EQ(columns(tree), c.columns) << c.text;
        } catch (const SQLException &e) {
            ADD_FAILURE() << c.text << ": " << e.GetSQLState() << " " << e.GetMessageText()->GetString();
        }
    }
}

TEST_F(PrepareTreeTest, ParametersAreTypedByTheirUse) {
    // Parameters are numbered from 0 in the order of their question marks. Each takes its type
    // from the other operand: the column compared, the LIKE, the bounds and value of the BETWEEN.
    SQLPreparedTree tree =
        SQLPrepareTree("SELECT name FROM pxcus010 WHERE cusno = ? AND name LIKE ? AND amount BETWEEN ? AND 10", 0);
    // Stops here on a wrong count, as the lines below index up to parameter 2.
    ASSERT_EQ(tree.NrParameters(), 3);
    EXPECT_EQ(tree.GetParameter(0)->GetType(), JSQL_REAL);  // an INTEGER column against a REAL that admits integers
    EXPECT_TRUE(tree.GetParameter(0)->IntegerAllowed());
    EXPECT_EQ(tree.GetParameter(1)->GetType(), JSQL_STRING);
    EXPECT_EQ(tree.GetParameter(2)->GetType(), JSQL_REAL);
}

// The whole message is compared, so a change in wording shows up here as well as a change of
// state. A lone question mark in SELECT or IS NULL is an error because nothing beside it gives it
// a type. An unqualified cusno is ambiguous as soon as both sample tables are in FROM.
TEST_F(PrepareTreeTest, SemanticErrors) {
    struct Case {
        const char *text;
        const char *error;
        int mode = 0;  // 0x10: ANSI, where UPPER and VARCHAR are keywords
    } cases[] = {
        {"SELECT nosuch FROM pxcus010", "42I03 Unknown column 'nosuch'"},
        {"SELECT cusno FROM pxcus010 WHERE nosuch = 1", "42I03 Unknown column 'nosuch'"},
        {"SELECT cusno FROM pxcus010, pxord400", "42I02 Ambiguous column reference 'cusno'"},
        {"SELECT x.* FROM pxcus010", "42I04 Unknown table 'x'"},
        {"SELECT name + 1 FROM pxcus010", "42T08 Incorrect operand types for operator '+'"},
        {"SELECT cusno FROM pxcus010 WHERE name = 1", "42T01 Incompatible types for comparison operator '='"},
        {"SELECT cusno FROM pxcus010 WHERE cusno LIKE 'a%'",
         "42T05 Invalid type for left operand of LIKE operator. Type STRING expected"},
        {"SELECT cusno FROM pxcus010 WHERE ? IS NULL",
         "42T26 Value expression in IS NULL predicate has ambiguous type"},
        {"SELECT ? FROM pxcus010", "42T26 Value expression in SELECT clause has ambiguous type"},
        {"SELECT ckey + 1 FROM pxcus010", "42I10 Combined column 'ckey' used in expression"},
        {"SELECT ckey AS k FROM pxcus010", "42I52 Result parameter defined on multi part combined column 'ckey'"},
        {"SELECT cusno FROM pxcus010 WHERE cusno IN (1, 'a')", "42T03 Incompatible types for IN operator"},
        {"SELECT UPPER(cusno) FROM pxcus010",
         "42T32 Invalid type for expression in UPPER function. Expected type STRING", 0x10},
        {"SELECT cusno(2) FROM pxcus010",
         "42T06 Invalid type for operand of substring operator. Expected type STRING or RAW"},
        {"SELECT name('a') FROM pxcus010",
         "42T06 Invalid type for operand of substring operator. Expected type INTEGER"},
        {"SELECT CAST(name AS VARCHAR(5)) FROM pxcus010",
         "42T11 Type conflict on cast expression: Cast from STRING to VARCHAR(5) not supported", 0x10},
        {"SELECT ckey(1) FROM pxcus010", "42I09 Combined column 'ckey' in indexing or substring expression"},
        {"SELECT ckey(1, 2) FROM pxcus010", "42I09 Combined column 'ckey' in indexing expression"},
        {"SELECT text_content(n, 'e') FROM (SELECT cusno + 1 AS n FROM pxcus010) x",
         "42T29 The first operand of the text_content function must identify a column of a table name"},
    };
    // Every expected text is non-empty, so a statement that prepares gives "" and fails the
    // comparison.
    for (const Case &c : cases) EXPECT_EQ(failure(c.text, c.mode), c.error) << c.text;
}

// Chains 1000 comparisons with 999 operators, from cusno = 0 to cusno = 999. Work that nests one
// level deeper for each operand would meet its limit here long before ordinary statements show it.
TEST_F(PrepareTreeTest, LongAndOrListsPrepare) {
    for (const char *op : {" AND ", " OR "}) {
        std::string text = "SELECT name FROM pxcus010 WHERE cusno = 0";
        // The std::string in the middle is needed, since op and a literal are both plain pointers
        // and cannot be added. The blanks inside op keep the words apart.
        for (int i = 1; i < 1000; ++i) text += op + std::string("cusno = ") + std::to_string(i);
        EXPECT_EQ(failure(text.c_str()), "") << op;
    }
}

TEST_F(PrepareTreeTest, WhereUsedCallback) {
    // The vector is global and would still hold the reports of an earlier run when the tests are
    // repeated in one process.
    reported.clear();
    SQLVTWhereUsedMgr whereUsed(Report);
    SQLPrepareTree("SELECT name FROM pxcus010 WHERE cusno = 1", 0, &whereUsed);
    // Order and number both count: the table comes first with kind 2, then the WHERE column ahead
    // of the selected one with kind 3, each reported once.
    EXPECT_EQ(reported, (std::vector<std::string>{"2 pxcus010", "3 pxcus010.cusno", "3 pxcus010.name"}));
}

}  // namespace

namespace {

// Checks on keys and references happen while preparing, before any row is read. That is why DELETE
// FROM pxcus010 fails for having child tables although nothing is executed. The last case names a
// column that exists, but in pxcus010 and not in the table deleted from.
TEST_F(PrepareTreeTest, UpdateAndDeleteChecks) {
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"UPDATE pxord400 SET status = pxstatus.closed WHERE ordno = 4", ""},
        {"UPDATE pxord400 SET ordno = 5", "42I67 Update on primary key column 'ordno'"},
        {"UPDATE pxord400 SET cusno = 5", "42I68 Update on foreign key column 'cusno'"},
        {"UPDATE pxcus010 SET name = 1", "42T14 Type conflict on integer constant. Type STRING expected"},
        {"UPDATE pxcus010 SET nosuch = 1", "42I03 Unknown column 'nosuch'"},
        {"UPDATE pxcus010 SET name = 'x' WHERE nosuch = 1", "42I03 Unknown column 'nosuch'"},
        {"DELETE FROM pxcus010", "42I65 Table 'pxcus010' has child tables"},
        {"DELETE FROM pxord400 WHERE ordno = 4", ""},
        {"DELETE FROM pxord400 WHERE name = 4", "42I03 Unknown column 'name'"},
    };
    for (const Case &c : cases) EXPECT_EQ(failure(c.text), c.error) << c.text;
}

// A table locked FOR UPDATE delivers all its columns after the select items, and is
// recorded once among the tables selected whole, with its lock.
TEST_F(PrepareTreeTest, ForUpdateTablesDeliverEveryColumnAfterTheSelectItems) {
    // The first case gives six columns: the selected cusno, then all five of pxcus010, with cusno
    // among them again. SELECT * with FOR UPDATE does not deliver the columns a second time,
    // whereas writing the star twice does, giving eight columns but still one table record. The
    // flag is 1 for a table locked FOR UPDATE and 0 for one that is only selected whole.
    const struct {
        const char *text;
        const char *columns;
        const char *starTables;  // name:flag
    } cases[] = {
        {"SELECT cusno FROM pxcus010 FOR UPDATE", "cusno:1/1 cusno:1/1 name:2/1 code:2/1 amount:4/1 _compnr:1/1",
         "pxcus010:1"},
        {"SELECT * FROM pxord400 FOR UPDATE", "ordno:1/1 cusno:1/1 status:1/1 _compnr:1/1", "pxord400:1"},
        {"SELECT *, * FROM pxord400",
         "ordno:1/1 cusno:1/1 status:1/1 _compnr:1/1 ordno:1/1 cusno:1/1 status:1/1 _compnr:1/1", "pxord400:0"},
        {"SELECT cusno FROM pxcus010", "cusno:1/1", ""},
    };
    for (const auto &c : cases) {
        SQLPreparedTree tree = SQLPrepareTree(c.text, 0);
        EXPECT_EQ(columns(tree), c.columns) << c.text;
        // Stays empty when no table is selected whole, which is what the last case expects.
        std::string tables;
        for (const SQLSelectStarTable &t : *tree.treeData->GetSelectStarTableList())
            tables += (tables.empty() ? "" : " ") + t.name + ":" + std::to_string(t.flag);
        EXPECT_EQ(tables, c.starTables) << c.text;
    }
}

// The database client's switch: kfx_disable_references turns every reference check off.
TEST_F(PrepareTreeTest, DisabledReferencesAllowForeignKeyUpdates) {
    using dd_test::a, dd_test::column, dd_test::slots;
    // pxlin500 refers to pxcus010 with a delete action that updates the parent.
    dump("dpxlin500", column("pxlin500.linno", "pxnum") +
                          column("pxlin500.cusno", "pxnum", a("REFR", "pxcus010.cusno") + a("REMM", "1cr")) + "I\n" +
                          a("I", "1") + a("A", "1") + a("K  F", slots({"pxlin500.linno"})));
    // The same statements are prepared three times: checked, unchecked and checked again. The
    // schema manager is not reset in between, so the switch has to work on a schema that is
    // already loaded.
    const struct {
        const char *text;
        const char *error;  // while references are checked
    } cases[] = {
        {"UPDATE pxord400 SET cusno = 5", "42I68 Update on foreign key column 'cusno'"},
        {"DELETE FROM pxcus010", "42I65 Table 'pxcus010' has child tables"},
        {"DELETE FROM pxlin500 WHERE linno = 1",
         "42I66 Table 'pxlin500' has a parent table that needs to be updated on delete"},
    };
    for (const auto &c : cases) EXPECT_EQ(failure(c.text), c.error) << c.text;
    // The switch is not tied to this fixture or to a statement, so it holds until it is set back
    // below.
    kfx_disable_references(1);
    for (const auto &c : cases) EXPECT_EQ(failure(c.text), "") << c.text;
    // Later tests in the process rely on this reset. The checks above are EXPECT and not ASSERT,
    // so a mismatch does not skip it.
    kfx_disable_references(0);
    for (const auto &c : cases) EXPECT_EQ(failure(c.text), c.error) << c.text;
}

// UPDATE and DELETE have no result columns; the operations of a query stop the engine
// naming the node, as do the RETRY filter's of the nodes that never build one.
TEST_F(PrepareTreeTest, OperationsOfQueriesStopTheEngineOnOtherNodes) {
    // Every EXPECT_DEATH runs its call in a child process, so the tree in the parent stays whole
    // and the next call can use the same root.
    const struct {
        const char *text;
        const char *node;
    } statements[] = {{"UPDATE pxcus010 SET name = 'x'", "SQLVTUpdate"}, {"DELETE FROM pxord400", "SQLVTDelete"}};
    for (const auto &c : statements) {
        SQLPreparedTree tree = SQLPrepareTree(c.text, 0);
        EXPECT_EQ(tree.NrResultColumns(), 0) << c.text;
        // Borrowed from the tree, which keeps ownership and must outlive the calls.
        SQLVTNode *root = tree.root.get();
        // A std::string, because the patterns below are built with + from the class name and a
        // literal.
        const std::string node = c.node;
        // The patterns are regular expressions, so the parentheses of the message are escaped.
        EXPECT_DEATH(root->GetNumCols(), node + "::GetNumCols\\(\\) called");
        EXPECT_DEATH(root->GetColumnDescriptor(0), node + "::GetColumnDescriptor\\(\\) called");
        EXPECT_DEATH(root->IsForUpdate(), node + "::IsForUpdate\\(\\) called");
        EXPECT_DEATH(root->BuildRetryFilter(tree.treeData.get(), SQL_RETRY, nullptr),
                     node + "::BuildRetryFilter\\(\\) called");
        // The call is CreateRS, yet the message names DoCreateRS, the method in which a node
        // without a row set is stopped.
        EXPECT_DEATH(root->CreateRS(nullptr), "Unexpected method " + node + "::DoCreateRS");
    }
    // Calling release() takes the root out of the temporary tree, which would otherwise delete it
    // at the end of the statement. The tree data is not carried along, so the wrapper built here
    // is good for this one call and not for running a query.
    SQLVTPrepare prepared(SQLPrepareTree("SELECT cusno FROM pxcus010", 0).root.release());
    EXPECT_DEATH(prepared.BuildRetryFilter(nullptr, SQL_RETRY, nullptr), "SQLVTPrepare::BuildRetryFilter\\(\\) called");
    SQLVTRetryFilter filter(SQLPrepareTree("SELECT cusno FROM pxcus010", 0).root.release());
    EXPECT_DEATH(filter.BuildRetryFilter(nullptr, SQL_RETRY, nullptr),
                 "SQLVTRetryFilter::BuildRetryFilter\\(\\) called");
    SQLVTClearUnref cleared(SQLPrepareTree("SELECT cusno FROM pxcus010", 0).root.release());
    EXPECT_DEATH(cleared.BuildRetryFilter(nullptr, SQL_RETRY, nullptr),
                 "SQLVTClearUnref::BuildRetryFilter\\(\\) called");
}

// Numbering runs through SET and on into WHERE, so the two assigned values are parameters 0 and 1
// and the key is 2. An assigned parameter has no operand beside it and takes the type of its
// target column.
TEST_F(PrepareTreeTest, UpdateParametersTakeTheColumnTypes) {
    SQLPreparedTree tree = SQLPrepareTree("UPDATE pxcus010 SET name = ?, amount = ? WHERE cusno = ?", 0);
    ASSERT_EQ(tree.NrParameters(), 3);
    EXPECT_EQ(tree.GetParameter(0)->GetType(), JSQL_STRING);
    EXPECT_EQ(tree.GetParameter(1)->GetType(), JSQL_REAL);
    EXPECT_EQ(tree.NrResultColumns(), 0);
}

}  // namespace

namespace {

// The table covers which keys are accepted: a position, a qualified or plain column, or a name
// given with AS. Positions start at 1 and end at the number of result columns, so with one column
// both 0 and 3 are refused. A column of the table that is not selected is no key either.
TEST_F(PrepareTreeTest, OrderBy) {
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"SELECT cusno, name FROM pxcus010 WHERE cusno = 1 ORDER BY 2", ""},
        {"SELECT c.cusno, name FROM pxcus010 c ORDER BY c.cusno DESC, name", ""},
        {"SELECT cusno / 2 AS half FROM pxcus010 ORDER BY half", ""},
        {"SELECT cusno FROM pxcus010 ORDER BY 3",
         "42I22 The ORDER BY number 3 is an invalid number. It must be between 1 and 1"},
        {"SELECT cusno FROM pxcus010 ORDER BY 0",
         "42I22 The ORDER BY number 0 is an invalid number. It must be between 1 and 1"},
        {"SELECT cusno FROM pxcus010 ORDER BY amount", "42I23 ORDER BY column 'amount' is not in SELECT clause"},
    };
    for (const Case &c : cases) EXPECT_EQ(failure(c.text), c.error) << c.text;

    // Columns are resolved to positions counted from 0. With name and cusno selected, the key
    // cusno DESC becomes column 1 descending, and the SQL position 1 becomes column 0 ascending.
    SQLPreparedTree tree = SQLPrepareTree("SELECT name, cusno FROM pxcus010 ORDER BY cusno DESC, 1", 0);
    EXPECT_EQ(columns(tree), "name:2/1 cusno:1/1");
    // ORDER BY puts the sort node at the root. The two ASSERTs after this keep a null pointer or a
    // short list from being used below.
    auto *sort = dynamic_cast<SQLVTSort *>(tree.root.get());
    ASSERT_NE(sort, nullptr);
    ASSERT_EQ(sort->GetResolvedSpecs().size(), 2u);
    EXPECT_EQ(sort->GetResolvedSpecs()[0].column, 1);
    EXPECT_TRUE(sort->GetResolvedSpecs()[0].descending);
    EXPECT_EQ(sort->GetResolvedSpecs()[1].column, 0);
    EXPECT_FALSE(sort->GetResolvedSpecs()[1].descending);
}

}  // namespace

namespace {

// Statements mixing combined columns, arrays and bad operands end in a tree or an error
// with its own SQLSTATE, never in a crash, a leak or an unexpected-exception record.
TEST_F(PrepareTreeTest, MixedFormsEndInATreeOrAnError) {
    // The parts of ckey are code and cusno, in that order, so {'a', 1} matches and {1, 'a'} is a
    // type error. A comma in name(1, 2) means array indexing, which fails on a plain column, while
    // the semicolon in name(1; 2) makes it a substring. IN does not take rows the way = does, so
    // those cases end in errors.
    struct Case {
        const char *text;
        const char *outcome;  // the result columns, or "STATE message"
    } cases[] = {
        {"SELECT cusno FROM pxcus010 WHERE name = 'a' AND cusno + 'b' = 1",
         "42T08 Incorrect operand types for operator '+'"},
        {"SELECT cusno FROM pxcus010 WHERE name = 'a' AND cusno + 2 = 1", "cusno:1/1"},
        {"SELECT ckey, name(1), cusno + amount FROM pxcus010 WHERE ckey = ckey ORDER BY name DESC",
         "42I23 ORDER BY column 'name' is not in SELECT clause"},
        {"SELECT ckey, name(1), cusno + amount FROM pxcus010 WHERE ckey = ckey ORDER BY 3 DESC",
         "code:2/1 cusno:1/1 :2/1 :4/1"},
        {"SELECT ckey, name(1, 2), cusno + amount FROM pxcus010 WHERE ckey = ckey",
         "42I06 Array indexing operator applied to non array column"},
        {"SELECT ckey, name(1; 2) FROM pxcus010 WHERE ckey = {'a', 1}", "code:2/1 cusno:1/1 :2/1"},
        {"SELECT ckey, name(1; 2) FROM pxcus010 WHERE ckey = {1, 'a'}",
         "42T01 Incompatible types for comparison operator '='"},
        {"SELECT name FROM pxcus010 WHERE ckey + 1 = 2", "42I10 Combined column 'ckey' used in expression"},
        {"UPDATE pxcus010 SET name = name & 'x', amount = amount * ? WHERE ckey IN ((1, 'a'))",
         "42I00 Unexpected token 'name'"},
        {"UPDATE pxcus010 SET name = 'x', amount = ? WHERE ckey IN ((1, 'a'))", "42I00 Unexpected token ','"},
        {"UPDATE pxcus010 SET name = 'x', amount = ? WHERE {code, cusno} IN ('a')",
         "42I26 Combined expression in IN predicate"},
        // The longer row of a comparison is cut to the shorter one.
        {"SELECT name FROM pxcus010 WHERE code = {'a', 1}", "name:2/1"},
        {"SELECT name FROM pxcus010 WHERE {code, cusno} = {'a', 1, 2}", "name:2/1"},
        {"UPDATE pxcus010 SET name = 'x', amount = ? WHERE ckey = {'a', 1}", ""},
        {"UPDATE pxcus010 SET ckey = 'x'", "42I63 Combined column 'ckey' used in SET clause"},
    };
    // Goes through described, so a success is checked by its columns too. An UPDATE that prepares
    // has none and gives "".
    for (const Case &c : cases) EXPECT_EQ(described(c.text), c.outcome) << c.text;
}

}  // namespace

namespace {

// AS PREPARED SET adds a SQLVTPrepare node on top, and the test makes sure the descriptors and the
// select targets come through it unchanged.
TEST_F(PrepareTreeTest, PreparedRowSetKeepsColumnsAndTargets) {
    SQLPreparedTree plain = SQLPrepareTree("SELECT cusno, name AS n FROM pxcus010 ORDER BY 1", 0);
    SQLPreparedTree prepared = SQLPrepareTree("SELECT cusno, name AS n FROM pxcus010 ORDER BY 1 AS PREPARED SET", 0);
    ASSERT_NE(dynamic_cast<SQLVTPrepare *>(prepared.root.get()), nullptr);
    EXPECT_EQ(columns(prepared), columns(plain));
    for (int i = 0; i < 2; ++i) {
        // Two names left null would compare equal in EXPECT_STREQ, so the comparison alone does
        // not prove a name was delivered; the literal checks after the loop do.
        const char *a = nullptr, *b = nullptr;
        Bool da = false, db = false;
        plain.treeData->GetSelectTarget(i, &a, &da);
        prepared.treeData->GetSelectTarget(i, &b, &db);
        EXPECT_STREQ(a, b);
        EXPECT_EQ(da, db);
    }
    const char *name = nullptr;
    Bool derived = false;
    prepared.treeData->GetSelectTarget(0, &name, &derived);
    // Without AS the target is the qualified column and the flag is true; a name given with AS is
    // delivered as written and the flag is false.
    EXPECT_STREQ(name, "pxcus010.cusno");
    EXPECT_TRUE(derived);
    prepared.treeData->GetSelectTarget(1, &name, &derived);
    EXPECT_STREQ(name, "n");
    EXPECT_FALSE(derived);
}

}  // namespace
