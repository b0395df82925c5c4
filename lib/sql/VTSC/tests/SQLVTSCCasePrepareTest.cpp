// CASE and COALESCE prepared over the sample dictionary: the result type across the
// branches, the comparison type of a simple CASE and their errors.
#include <gtest/gtest.h>

#include <string>

#include "sql/Parameter/SQLParameter.h"
#include "sql/Statement/tests/SQLPrepareTreeFixture.h"
#include "sql/VTSC/tests/SQLVTSCPrepareFixture.h"

namespace {

// Prepares complete SELECT statements and compares what comes out: the description of the result
// columns, the error, or the types given to the parameters. Most tests are tables of statement and
// expected text, run through the fixture's described() or failure(); the latter yields an empty
// string when the statement prepares. In a description the part before the colon is the column's
// name, which is empty for an expression without AS. The parameter test keeps the prepared tree
// instead, since the types must be read from its parameters.
TEST_F(ExpressionPrepareTest, CaseResultTypes) {
    struct Case {
        const char *text;
        const char *columns;
        int mode = 0;  // 0x10: ANSI, where COALESCE is a keyword
    } cases[] = {
        {"SELECT CASE WHEN cusno = 1 THEN 1 ELSE 2.5 END FROM pxcus010", ":4/1"},
        {"SELECT CASE WHEN cusno = 1 THEN 'a' WHEN cusno = 2 THEN name END AS n FROM pxcus010", "n:2/1"},
        {"SELECT CASE cusno WHEN 1 THEN amount WHEN 2 THEN NULL ELSE 0 END FROM pxcus010", ":4/1"},
        {"SELECT CASE status WHEN pxstatus.open THEN 'o' ELSE 'c' END FROM pxord400", ":2/1"},
        {"SELECT CASE amount WHEN 1 THEN 1 END FROM pxcus010", ":1/1"},
        {"SELECT COALESCE(name, 'none') FROM pxcus010", ":2/1", 0x10},
        {"SELECT COALESCE(cusno, amount, 0) FROM pxcus010", ":4/1", 0x10},
        {"SELECT cusno FROM pxcus010 WHERE CASE WHEN name = 'x' THEN 1 ELSE cusno END > 3", "cusno:1/1"},
        // a scalar subquery as a result and a CASE inside a CASE
        {"SELECT CASE WHEN cusno > 1 THEN (SELECT ordno FROM pxord400) ELSE CASE cusno WHEN 0 THEN 1.5 END END "
         "FROM pxcus010",
         ":4/1"},
    };
    // Numeric results widen to a common type, so 1 with 2.5 and cusno with amount are both
    // described as 4/1. A NULL result or a missing ELSE does not change the type: 'a' and name
    // without ELSE still give 2/1.
    for (const Case &c : cases) EXPECT_EQ(described(c.text, c.mode), c.columns) << c.text;
}

// The errors come from different stages: the all-NULL CASE is refused by the parser, unknown and
// combined columns when names are resolved, and the rest when types are checked. Each WHEN operand
// is checked by itself: with WHEN 1 followed by WHEN name, the first fits cusno and the second is
// still refused.
TEST_F(ExpressionPrepareTest, CaseErrors) {
    struct Case {
        const char *text;
        const char *error;
        int mode = 0;
    } cases[] = {
        {"SELECT CASE WHEN cusno = 1 THEN 1 ELSE 'x' END FROM pxcus010",
         "42T27 Type conflict on result expressions of SEARCHED CASE expression"},
        {"SELECT CASE cusno WHEN 1 THEN 'a' ELSE amount END FROM pxcus010",
         "42T27 Type conflict on result expressions of SIMPLE CASE expression"},
        {"SELECT COALESCE(name, cusno) FROM pxcus010",
         "42T27 Type conflict on result expressions of COALESCE expression", 0x10},
        {"SELECT CASE cusno WHEN 'a' THEN 1 END FROM pxcus010",
         "42T27 When operand is not comparable with case operand in case expression"},
        {"SELECT CASE cusno WHEN 1 THEN 'x' WHEN name THEN 'y' END FROM pxcus010",
         "42T27 When operand is not comparable with case operand in case expression"},
        // every result is NULL: refused while parsing for CASE; COALESCE of NULL parameters has no type
        {"SELECT CASE WHEN cusno = 1 THEN NULL END FROM pxcus010",
         "42I85 At least one of the result expressions of a CASE expression must specify a value expression"},
        {"SELECT CASE WHEN cusno = 'a' THEN 1 END FROM pxcus010",
         "42T01 Incompatible types for comparison operator '='"},
        {"SELECT CASE WHEN nosuch = 1 THEN 1 END FROM pxcus010", "42I03 Unknown column 'nosuch'"},
        {"SELECT CASE WHEN cusno = 1 THEN ckey END FROM pxcus010", "42I10 Combined column 'ckey' used in expression"},
        {"SELECT CASE ckey WHEN 1 THEN 1 END FROM pxcus010", "42I10 Combined column 'ckey' used in expression"},
        {"SELECT cusno FROM pxcus010 WHERE CASE WHEN cusno = 1 THEN 'a' END = 1",
         "42T01 Incompatible types for comparison operator '='"},
    };
    for (const Case &c : cases) EXPECT_EQ(failure(c.text, c.mode), c.error) << c.text;
}

// Parameters are numbered in the order of the text: 0 is the WHEN operand, 1 the ELSE result and 2
// the first argument of COALESCE in the WHERE clause.
TEST_F(ExpressionPrepareTest, CaseTypesItsParameters) {
    // A parameter among the results takes the result type; as a WHEN operand it is compared
    // with the INTEGER operand as a comparison would (REAL that admits integers).
    SQLPreparedTree tree = SQLPrepareTree(
        "SELECT CASE cusno WHEN ? THEN amount ELSE ? END FROM pxcus010 WHERE COALESCE(?, name) = 'a'", 0x10);
    // An ASSERT, because the lines below index the parameters and must not run when there are
    // fewer than three.
    ASSERT_EQ(tree.NrParameters(), 3);
    EXPECT_EQ(tree.GetParameter(0)->GetType(), JSQL_REAL);
    EXPECT_TRUE(tree.GetParameter(0)->IntegerAllowed());
    // The other result is amount, a REAL, and the ELSE parameter takes its type from there.
    EXPECT_EQ(tree.GetParameter(1)->GetType(), JSQL_REAL);
    // The column name, the other argument of COALESCE, is what makes this a STRING; the mode 0x10
    // is needed for COALESCE to be a keyword.
    EXPECT_EQ(tree.GetParameter(2)->GetType(), JSQL_STRING);
}

using CaseArrayTest = ExpressionPrepareTest;

// pytxt010.nums is an array of three numbers.
TEST_F(CaseArrayTest, ArrayDepths) {
    // Depth must agree within two separate groups: the results among themselves, and the CASE
    // operand with its WHEN operands. The order makes no difference: nums before ordno and ordno
    // before nums raise the same error. Where all results are nums, the CASE is itself an array
    // value and can be compared with nums. The same depth rule holds between the left side of IN
    // and the column of its subquery.
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"SELECT ordno FROM pytxt010 WHERE CASE WHEN ordno = 1 THEN nums ELSE nums END = nums", ""},
        {"SELECT CASE WHEN ordno = 1 THEN nums ELSE ordno END FROM pytxt010",
         "42I48 All result expressions of a SEARCHED CASE expression must be non-array values or array values of "
         "the same depth"},
        {"SELECT CASE WHEN ordno = 1 THEN ordno WHEN ordno = 2 THEN nums END FROM pytxt010",
         "42I48 All result expressions of a SEARCHED CASE expression must be non-array values or array values of "
         "the same depth"},
        {"SELECT CASE nums WHEN 1 THEN 'a' END FROM pytxt010",
         "42I48 The CASE operand of a SIMPLE CASE expression and all WHEN operands must be non-array values or "
         "array values of the same depth"},
        {"SELECT CASE ordno WHEN nums THEN 'a' END FROM pytxt010",
         "42I48 The CASE operand of a SIMPLE CASE expression and all WHEN operands must be non-array values or "
         "array values of the same depth"},
        {"SELECT ordno FROM pytxt010 WHERE ordno IN (SELECT nums FROM pytxt010)",
         "42I48 Cannot compare array values with non-array values or array values of different depth"},
        {"SELECT ordno FROM pytxt010 WHERE nums IN (SELECT nums FROM pytxt010)", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(failure(c.text), c.error) << c.text;
}

}  // namespace
