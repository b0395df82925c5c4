// RETRY clauses prepared from whole statements: the retry specifications, the filter below
// the select list with its condition, and each error.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "sql/Logger/tests/SQLTraceCapture.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/Statement/tests/SQLPrepareTreeFixture.h"
#include "sql/VTNode/SQLVTProject.h"
#include "sql/VTNode/SQLVTRetryFilter.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/SQLVTSort.h"
#include "sql/VTNode/SQLVTWhereUsedMgr.h"
#include "sql/VTNode/tests/SQLVTSampleTablesFixture.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"

// Prepares whole SELECT statements with a RETRY clause and checks the tree that comes out.
// SQLPrepareTree builds the tree, filterOf walks down from its root to the retry filter, and
// shapeOf turns the filter's condition into one line that can be compared with an expected string.
// The retry specifications are read separately, through the tree data. Statements that must be
// refused are compared by their error text instead.
class RetryPrepareTest : public SampleTablesPrepareTest {
protected:
    // The filter the RETRY clause put below the select list of tree.
    static SQLVTRetryFilter *filterOf(const SQLPreparedTree &tree) {
        // The clause is expected to give a sort at the root, a projection below it and the filter
        // below that. With other nesting the result is nullptr, so callers assert on it before
        // they use it.
        auto *sort = dynamic_cast<SQLVTSort *>(tree.root.get());
        if (!sort) return nullptr;
        auto *project = dynamic_cast<SQLVTProject *>(sort->GetChild());
        return project ? dynamic_cast<SQLVTRetryFilter *>(project->GetChild()) : nullptr;
    }
    // The trace of the filter's condition on one line, each parameter written as "?".
    static std::string shapeOf(const SQLVTRetryFilter *filter) {
        // The filter is dereferenced here, so it must not be null.
        std::string trace = SQLCapturedTrace(SQLLogger::Always, [&] { filter->GetFilter()->Log(); });
        // The match ends at the first closing parenthesis, so "ParameterRef(Parameter(...))"
        // becomes "ParameterRef(?)". ParameterRef itself does not match, because the pattern wants
        // the parenthesis directly after "Parameter".
        trace = std::regex_replace(trace, std::regex("Parameter\\([^)]*\\)"), "?");
        // Whitespace at the end of the trace shrinks to one blank too, which is why the expected
        // shapes end in a blank.
        return std::regex_replace(trace, std::regex("\\s+"), " ");
    }
};

namespace {

std::vector<std::string> reported;
// The callback takes no context argument, so it collects into the file-level vector, and a test
// has to clear that vector first. An entry is the kind followed by the name, as in "2 pxcus010".
void Report(const char *name, int kind) { reported.push_back(std::to_string(kind) + " " + name); }

TEST_F(RetryPrepareTest, SpecificationsAndFilter) {
    // The select list and the ORDER BY name the columns in opposite order, so a mix-up of key
    // order and column position would show.
    SQLPreparedTree tree = SQLPrepareTree("SELECT name, cusno FROM pxcus010 ORDER BY cusno, name DESC WITH RETRY", 0);
    SQLVTRetryFilter *filter = filterOf(tree);
    ASSERT_NE(filter, nullptr);
    EXPECT_FALSE(filter->IsActive());
    EXPECT_EQ(tree.treeData->GetRetryFilter(), filter);
    EXPECT_EQ(tree.treeData->GetRetryClauseType(), SQL_RETRY);
    EXPECT_EQ(columns(tree), "name:2/1 cusno:1/1");
    SQLRetrySpecList *specs = tree.treeData->GetRetrySpecs();
    ASSERT_NE(specs, nullptr);
    ASSERT_EQ(specs->NrElements(), 2);
    // The entries follow the ORDER BY. Here column is the position in the select list and
    // childColumn the position in the row below the projection: cusno is second in the list but
    // first in the table, giving 1 and 0.
    struct Expected {
        int column, childColumn, descending;
        SQLType parameterType;
    } expected[] = {{1, 0, 0, JSQL_REAL}, {0, 1, 1, JSQL_STRING}};
    int i = 0;
    // First and Next move a cursor inside the list and GetCurrent reads at it. The size check
    // above keeps i within the two expected entries.
    for (Bool more = specs->First(); more; more = specs->Next(), ++i) {
        const SQLRetrySpec &spec = specs->GetCurrent();
        EXPECT_EQ(spec.columnNumber, expected[i].column) << i;
        EXPECT_EQ(spec.childColumn, expected[i].childColumn) << i;
        EXPECT_EQ(spec.descending, expected[i].descending) << i;
        EXPECT_NE(spec.saved, nullptr) << i;
        ASSERT_NE(spec.parameter, nullptr) << i;
        // The filter's comparison types the parameter like the key column.
        EXPECT_EQ(spec.parameter->GetType(), expected[i].parameterType) << i;
    }
    // Greater on the first key, or equal on it and smaller on the descending second key.
    EXPECT_EQ(shapeOf(filter),
              "Or( Comparison( ( ColumnRef(0,0) ) > ( ParameterRef(?) ) ) , And( Comparison( ( ColumnRef(0,0) ) = "
              "( ParameterRef(?) ) ) , Comparison( ( ColumnRef(0,1) ) < ( ParameterRef(?) ) ) ) ) ");
}

// A descending key turns > into <, and REPEAT LAST ROW adds equality. With three keys the
// condition nests: key one greater, or key one equal and (key two greater, or key two equal and
// key three greater or equal). ORDER BY 3, 2, 1 picks cusno, name and amount, which the filter
// sees as table columns 0, 1 and 3.
TEST_F(RetryPrepareTest, ConditionPerClauseType) {
    struct Case {
        const char *text;
        const char *shape;
    } cases[] = {
        {"SELECT cusno FROM pxcus010 ORDER BY cusno WITH RETRY",
         "Comparison( ( ColumnRef(0,0) ) > ( ParameterRef(?) ) ) "},
        {"SELECT cusno FROM pxcus010 ORDER BY cusno WITH RETRY REPEAT LAST ROW",
         "Comparison( ( ColumnRef(0,0) ) >= ( ParameterRef(?) ) ) "},
        {"SELECT cusno FROM pxcus010 ORDER BY cusno DESC WITH RETRY",
         "Comparison( ( ColumnRef(0,0) ) < ( ParameterRef(?) ) ) "},
        {"SELECT cusno FROM pxcus010 ORDER BY cusno DESC WITH RETRY REPEAT LAST ROW",
         "Comparison( ( ColumnRef(0,0) ) <= ( ParameterRef(?) ) ) "},
        // Only the last key admits the saved row itself.
        {"SELECT amount, name, cusno FROM pxcus010 ORDER BY 3, 2, 1 WITH RETRY REPEAT LAST ROW",
         "Or( Comparison( ( ColumnRef(0,0) ) > ( ParameterRef(?) ) ) , And( Comparison( ( ColumnRef(0,0) ) = ( "
         "ParameterRef(?) ) ) , Or( Comparison( ( ColumnRef(0,1) ) > ( ParameterRef(?) ) ) , And( Comparison( ( "
         "ColumnRef(0,1) ) = ( ParameterRef(?) ) ) , Comparison( ( ColumnRef(0,3) ) >= ( ParameterRef(?) ) ) ) ) ) "
         ") "},
    };
    for (const Case &c : cases) {
        SQLPreparedTree tree = SQLPrepareTree(c.text, 0);
        // The filter is a node inside tree, so the pointer is good only while tree lives, here one
        // pass of the loop.
        SQLVTRetryFilter *filter = filterOf(tree);
        ASSERT_NE(filter, nullptr) << c.text;
        EXPECT_EQ(shapeOf(filter), c.shape) << c.text;
    }
}

// The condition holds two parameters: the one inside MLOneLang selects the language, the other is
// compared with the resulting text. ColumnRef(0,3) is title, the fourth column of pxuni100.
TEST_F(RetryPrepareTest, MultiLanguageKeyComparesTheCurrentLanguage) {
    SQLPreparedTree tree = SQLPrepareTree("SELECT title, id FROM pxuni100 ORDER BY title WITH RETRY", 0);
    SQLVTRetryFilter *filter = filterOf(tree);
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(tree.treeData->GetDefaultDataLanguageParameter()->GetUsageIndicator());
    EXPECT_EQ(shapeOf(filter), "Comparison( ( MLOneLang(ParameterRef(?),ColumnRef(0,3)) ) > ( ParameterRef(?) ) ) ");
    SQLRetrySpecList *specs = tree.treeData->GetRetrySpecs();
    // First also positions the cursor, so it has to run before GetCurrent.
    ASSERT_TRUE(specs->First());
    EXPECT_EQ(specs->GetCurrent().parameter->GetType(), JSQL_STRING);
}

// One computed key is enough for a refusal, even after a plain first key. In the UNION case the
// unknown column of the first branch is reported, although RETRY over a UNION is an error as well.
TEST_F(RetryPrepareTest, RetryErrors) {
    struct Case {
        const char *text;
        const char *error;
        int mode = 0;
    } cases[] = {
        {"SELECT cusno + 1 AS c FROM pxcus010 ORDER BY c WITH RETRY",
         "42I75 RETRY clause cannot be used in an ORDER BY clause that references a generic value expression"},
        {"SELECT cusno, amount * 2 FROM pxcus010 ORDER BY 1, 2 WITH RETRY",
         "42I75 RETRY clause cannot be used in an ORDER BY clause that references a generic value expression"},
        // Read in one language, the column is a converted value, not a column.
        {"SELECT title FROM pxuni100 ORDER BY title WITH RETRY",
         "42I75 RETRY clause cannot be used in an ORDER BY clause that references a generic value expression", 0x200},
        {"SELECT cusno FROM pxcus010 ORDER BY amount WITH RETRY",
         "42I23 ORDER BY column 'amount' is not in SELECT clause"},
        {"SELECT cusno FROM pxcus010 ORDER BY 2 WITH RETRY",
         "42I22 The ORDER BY number 2 is an invalid number. It must be between 1 and 1"},
        {"SELECT cusno FROM pxuni100 UNION SELECT id FROM pxuni100 ORDER BY 1 WITH RETRY",
         "42I03 Unknown column 'cusno'"},
    };
    for (const Case &c : cases) EXPECT_EQ(failure(c.text, c.mode), c.error) << c.text;
}

// The filter and the clear/unref and prepared-set nodes above it report nothing of their own.
TEST_F(RetryPrepareTest, WhereUsedIsTheSameWithRetryAndClearUnref) {
    SQLVTWhereUsedMgr whereUsed(Report);
    reported.clear();
    SQLPrepareTree("SELECT name, cusno FROM pxcus010 ORDER BY name", 0, &whereUsed);
    // A copy is needed, since the vector is cleared and filled again by the second statement.
    const std::vector<std::string> plain = reported;
    reported.clear();
    SQLPreparedTree tree =
        SQLPrepareTree("SELECT name, cusno FROM pxcus010 ORDER BY name WITH RETRY AS PREPARED SET", 0x4, &whereUsed);
    EXPECT_EQ(reported, plain);
    // With mode 0x4 and AS PREPARED SET two more nodes sit above the sort. filterOf would return
    // nullptr for this tree, so the filter is checked through the tree data at the end.
    auto *clearUnref = dynamic_cast<SQLVTClearUnref *>(tree.root.get());
    ASSERT_NE(clearUnref, nullptr);
    auto *prepared = dynamic_cast<SQLVTPrepare *>(clearUnref->GetChild());
    ASSERT_NE(prepared, nullptr);
    EXPECT_NE(dynamic_cast<SQLVTSort *>(prepared->GetChild()), nullptr);
    EXPECT_NE(tree.treeData->GetRetryFilter(), nullptr);
}

}  // namespace
