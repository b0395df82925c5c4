// Subqueries prepared over the sample dictionary: EXISTS, IN with a subquery and scalar
// subqueries, with and without references to the enclosing query.
#include <gtest/gtest.h>

#include <string>

#include "sql/Parameter/SQLParameter.h"
#include "sql/Statement/tests/SQLPrepareTreeFixture.h"
#include "sql/VTSC/tests/SQLVTSCPrepareFixture.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTNode.h"
#include "sql/VTNode/SQLVTProject.h"
#include "sql/VTNode/SQLVTProjectItems.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCScalarSubquery.h"

namespace {

// A resolved query of one column of a given type.
class OneColumnQuery : public SQLVTNode {
public:
    // TV_UNKNOWN leaves open whether the column can be null; the last argument is the array depth,
    // so this is a single value.
    explicit OneColumnQuery(SQLType type) : column("c", type, TV_UNKNOWN, 1) {}
    // The position is ignored, as there is just one column to describe.
    const SQLColumnDescriptor *GetColumnDescriptor(int) const override { return &column; }
    int GetNumCols() const override { return 1; }
    Bool IsForUpdate() const override { return false; }
    void Log() const override {}
    void SetIndexHintsOnTables(List<SQLVTIndexHint> *) override {}
    // Nothing is left to resolve, so the node returns itself and reads none of its arguments. That
    // is why the tests below can do with an empty scope and no tree data.
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *, SQLVTreeData *, int, SQLVTWhereUsedMgr *) override { return this; }

private:
    SQLColumnDescriptor column;
};

// Builds a subquery whose column has type own, resolves it and casts it to target. The result is
// empty if the cast was accepted, otherwise the SQLSTATE and message.
std::string CastFailure(SQLType own, SQLType target) {
    SQLVTSCScalarSubquery subquery(new OneColumnQuery(own));
    SQLVTScope scope;
    try {
        subquery.MapColumnNamesToIds(&scope, nullptr, 0, nullptr, false);
        // An accepted cast must return the subquery itself and not a new node wrapped around it.
        EXPECT_EQ(subquery.Cast(target, false), &subquery);
    } catch (const SQLException &e) {
        return std::string(e.GetSQLState()) + " " + e.GetMessageText()->GetString();
    }
    return "";
}

TEST(ScalarSubqueryResolve, RefusedInsideASetFunction) {
    SQLVTSCScalarSubquery subquery(new OneColumnQuery(JSQL_INTEGER));
    SQLVTScope scope;
    try {
        // The flag is what differs from the call in CastFailure, which passes 0 and is accepted
        // for the same INTEGER column.
        subquery.MapColumnNamesToIds(&scope, nullptr, SQL_MAP_IN_SET_FUNCTION, nullptr, false);
        // Without this line the test would pass silently if no exception came.
        ADD_FAILURE() << "accepted";
    } catch (const SQLException &e) {
        EXPECT_EQ(std::string(e.GetSQLState()) + " " + e.GetMessageText()->GetString(),
                  "42I90 Subquery used in set function specification");
    }
}

TEST(ScalarSubqueryCast, KeepsTheColumnTypeOrReadsAnIntegerAsReal) {
    // A type casts to itself, and INTEGER also to REAL, but not the other way round. The message
    // names the type asked for, not the column's own: INTEGER cast to STRING complains about
    // STRING.
    EXPECT_EQ(CastFailure(JSQL_INTEGER, JSQL_INTEGER), "");
    EXPECT_EQ(CastFailure(JSQL_INTEGER, JSQL_REAL), "");
    EXPECT_EQ(CastFailure(JSQL_STRING, JSQL_STRING), "");
    EXPECT_EQ(CastFailure(JSQL_INTEGER, JSQL_STRING), "42T19 Invalid type STRING for scalar subquery");
    EXPECT_EQ(CastFailure(JSQL_REAL, JSQL_INTEGER), "42T19 Invalid type INTEGER for scalar subquery");
    EXPECT_EQ(CastFailure(JSQL_DATE, JSQL_REAL), "42T19 Invalid type REAL for scalar subquery");
}

TEST_F(ExpressionPrepareTest, SubqueryConditionsPrepare) {
    // Each text only has to prepare; failure returns an empty string then. EXISTS takes "SELECT *"
    // here, whereas IN and scalar subqueries refuse it for the same table in the error tests
    // below.
    const char *texts[] = {
        "SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT ordno FROM pxord400)",
        "SELECT cusno FROM pxcus010 WHERE NOT EXISTS (SELECT * FROM pxord400)",
        "SELECT cusno FROM pxcus010 WHERE cusno IN (SELECT cusno FROM pxord400)",
        "SELECT cusno FROM pxcus010 WHERE cusno NOT IN (SELECT ordno FROM pxord400 WHERE status = 1)",
        // references to the enclosing query, by qualified and by plain name
        "SELECT cusno FROM pxcus010 c WHERE EXISTS (SELECT ordno FROM pxord400 o WHERE o.cusno = c.cusno)",
        "SELECT name FROM pxcus010 WHERE EXISTS (SELECT ordno FROM pxord400 WHERE ordno = amount)",
        "SELECT cusno FROM pxcus010 c WHERE amount IN (SELECT c.amount + ordno FROM pxord400)",
        // a subquery inside a subquery reaching out two levels
        ("SELECT cusno FROM pxcus010 c WHERE EXISTS (SELECT ordno FROM pxord400 o WHERE EXISTS "
         "(SELECT * FROM pxord400 p WHERE p.ordno = o.ordno AND p.cusno = c.cusno))"),
        // the combined column stands for its one value only when it has one member
        "SELECT cusno FROM pxcus010 WHERE cusno IN (SELECT cusno FROM pxord400) AND amount > 1",
    };
    // The query text is printed with a mismatch, as the empty expected string would not tell which
    // case failed.
    for (const char *text : texts) EXPECT_EQ(failure(text), "") << text;
}

TEST_F(ExpressionPrepareTest, SubqueryConditionErrors) {
    // For IN, a "*" counts as the columns it stands for: pxord400 has more than one, so it fails
    // with the same error as the explicit list "cusno, ordno". The case with "AND ordno = 1" shows
    // that the subquery's scope is gone once its closing parenthesis is passed.
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"SELECT cusno FROM pxcus010 WHERE cusno IN (SELECT cusno, ordno FROM pxord400)",
         "42I25 Select clause of subquery in IN predicate contains more than 1 item"},
        {"SELECT cusno FROM pxcus010 WHERE cusno IN (SELECT * FROM pxord400)",
         "42I25 Select clause of subquery in IN predicate contains more than 1 item"},
        {"SELECT cusno FROM pxcus010 WHERE name IN (SELECT cusno FROM pxord400)",
         "42T04 Incompatible types for IN operator"},
        {"SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT nosuch FROM pxord400)", "42I03 Unknown column 'nosuch'"},
        // names of the subquery are not visible outside it
        {"SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT ordno FROM pxord400) AND ordno = 1",
         "42I03 Unknown column 'ordno'"},
        {"SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT ordno FROM pxord400 WHERE name = 1)",
         "42T01 Incompatible types for comparison operator '='"},
        {"SELECT cusno FROM pxcus010 WHERE ckey IN (SELECT cusno FROM pxord400)",
         "42I26 Combined expression in IN predicate"},
    };
    // Compares SQLSTATE and message together, so a refusal for a different reason fails as well.
    for (const Case &c : cases) EXPECT_EQ(failure(c.text), c.error) << c.text;
}

TEST_F(ExpressionPrepareTest, InSubqueryTypesTheValueByTheColumn) {
    // The parameter has no type of its own and stands left of IN, so the type has to come from the
    // subquery's column. The column amount is REAL, and so must the parameter be.
    SQLPreparedTree tree =
        SQLPrepareTree("SELECT cusno FROM pxcus010 WHERE ? IN (SELECT amount FROM pxord400, pxcus010)", 0);
    // Stops the test if the count is wrong, because the next line reads parameter 0.
    ASSERT_EQ(tree.NrParameters(), 1);
    EXPECT_EQ(tree.GetParameter(0)->GetType(), JSQL_REAL);
}

TEST_F(ExpressionPrepareTest, ScalarSubqueries) {
    // The outer result column takes the type of the subquery's column: ordno gives ":1/1" and
    // amount ":4/1". Adding 1.5 to the INTEGER ordno gives ":4/1" as well, so the sum is REAL. The
    // alias n supplies a name; without one the part before the colon is empty.
    struct Case {
        const char *text;
        const char *columns;
    } cases[] = {
        {"SELECT (SELECT ordno FROM pxord400) FROM pxcus010", ":1/1"},
        {"SELECT cusno, (SELECT name FROM pxcus010 WHERE cusno = 1) AS n FROM pxord400", "cusno:1/1 n:2/1"},
        {"SELECT (SELECT amount FROM pxcus010 c WHERE c.cusno = o.cusno) FROM pxord400 o", ":4/1"},
        {"SELECT (SELECT ordno FROM pxord400) + 1.5 FROM pxcus010", ":4/1"},
        {"SELECT cusno FROM pxcus010 WHERE amount > (SELECT ordno FROM pxord400 WHERE ordno = cusno)", "cusno:1/1"},
        {"SELECT cusno FROM pxcus010 WHERE (SELECT name FROM pxcus010) LIKE 'a%'", "cusno:1/1"},
    };
    // The last two cases have their subquery in the WHERE clause, so there the text shows just the
    // outer column cusno.
    for (const Case &c : cases) EXPECT_EQ(described(c.text), c.columns) << c.text;
}

// The level distance of the column a scalar subquery in the first select item selects.
int SelectedLevel(const SQLPreparedTree &tree) {
    // The cast is to a reference, so a root of another kind throws std::bad_cast instead of giving
    // a null pointer.
    SQLVTProjectItem item = dynamic_cast<const SQLVTProject &>(*tree.root).GetProjectItems().GetItem(0);
    // Goes down through scalar subqueries nested in each other's first select item. For a query
    // three deep the loop runs twice and ends at the item of the innermost query.
    while (auto *subquery = dynamic_cast<const SQLVTSCScalarSubquery *>(item.expr))
        item = dynamic_cast<const SQLVTProject &>(*subquery->GetQuery()).GetProjectItems().GetItem(0);
    // A column of the query's own rows is passed through, one of an enclosing query read.
    if (item.kind == SQL_PI_COLUMN) return 0;
    // GetLevel is 0 for the query's own rows and one less for each query further out.
    auto *column = dynamic_cast<const SQLVTSCColumnRef *>(item.expr);
    // 99 stands for an item that is no column reference; it matches none of the levels the test
    // expects.
    return column ? column->GetLevel() : 99;
}

TEST_F(ExpressionPrepareTest, NamesResolveFromTheInnermostQueryOutward) {
    // In the fourth case neither c nor d has a column ordno, so the search passes two queries and
    // ends at -2. In the fifth the qualifier d skips the innermost query although c has a column
    // name too, which gives -1.
    struct Case {
        const char *text;
        int level;
    } cases[] = {
        {"SELECT (SELECT cusno FROM pxcus010) FROM pxord400", 0},  // the subquery's own column hides the outer one
        {"SELECT (SELECT o.cusno FROM pxcus010) FROM pxord400 o", -1},
        {"SELECT (SELECT ordno FROM pxcus010) FROM pxord400", -1},
        {"SELECT (SELECT (SELECT ordno FROM pxcus010 c) FROM pxcus010 d) FROM pxord400", -2},
        {"SELECT (SELECT (SELECT d.name FROM pxcus010 c) FROM pxcus010 d) FROM pxord400", -1},
    };
    // The tree is a temporary that lives until the end of the statement, long enough for
    // SelectedLevel to read it.
    for (const Case &c : cases) EXPECT_EQ(SelectedLevel(SQLPrepareTree(c.text, 0)), c.level) << c.text;
}

TEST_F(ExpressionPrepareTest, ScalarSubqueryErrors) {
    // The state 42I25 is shared with IN, but the message is worded differently. The type errors
    // come from the operator around the subquery: the same INTEGER subquery gives 42T05 under LIKE
    // and 42T01 when compared with a string column.
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"SELECT (SELECT ordno, cusno FROM pxord400) FROM pxcus010",
         "42I25 SELECT clause of scalar subquery contains more than 1 item"},
        {"SELECT cusno FROM pxcus010 WHERE cusno = (SELECT * FROM pxord400)",
         "42I25 SELECT clause of scalar subquery contains more than 1 item"},
        // an INTEGER subquery read as a string
        {"SELECT cusno FROM pxcus010 WHERE (SELECT ordno FROM pxord400) LIKE 'a'",
         "42T05 Invalid type for left operand of LIKE operator. Type STRING expected"},
        {"SELECT cusno FROM pxcus010 WHERE name = (SELECT ordno FROM pxord400)",
         "42T01 Incompatible types for comparison operator '='"},
        {"SELECT (SELECT nosuch FROM pxord400) FROM pxcus010", "42I03 Unknown column 'nosuch'"},
    };
    // Each query must be refused with exactly this text; an accepted one would give an empty
    // string and fail.
    for (const Case &c : cases) EXPECT_EQ(failure(c.text), c.error) << c.text;
}

}  // namespace
