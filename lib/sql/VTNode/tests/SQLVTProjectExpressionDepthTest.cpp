// The depth a select list reports for an expression item: an array-valued CASE or scalar
// subquery is as deep as the array it yields, everything else a single value.
#include <gtest/gtest.h>

#include "sql/VTNode/tests/SQLVTSampleTablesFixture.h"

namespace {

using ProjectExpressionDepthTest = SampleTablesPrepareTest;

TEST_F(ProjectExpressionDepthTest, ExpressionItemsAreAsDeepAsTheirValue) {
    struct Case {
        const char *text;
        const char *columns;  // name:type/depth
    } cases[] = {
        {"SELECT tags FROM pxuni100", "tags:2/3"},
        {"SELECT CASE WHEN id = 1 THEN tags ELSE tags END FROM pxuni100", ":2/3"},
        {"SELECT CASE id WHEN 1 THEN tags END AS t FROM pxuni100", "t:2/3"},
        {"SELECT (SELECT tags FROM pxuni100 WHERE id = 1) FROM pxcus010", ":2/3"},
        {"SELECT tags(2), CASE WHEN id = 1 THEN label END FROM pxuni100", ":2/1 :2/1"},
        {"SELECT (SELECT title FROM pxuni100 WHERE id = 1) FROM pxcus010", ":2/1"},
        {"SELECT id + 1, (SELECT MAX(id) FROM pxuni100) FROM pxuni100", ":1/1 :1/1"},
    };
    for (const Case &c : cases) EXPECT_EQ(described(c.text), c.columns) << c.text;
}

// A subquery's result column tells an IN predicate how deep its values are.
TEST_F(ProjectExpressionDepthTest, InSubqueryComparesWithTheDepthOfTheSelectedExpression) {
    EXPECT_EQ(failure("SELECT id FROM pxuni100 WHERE tags IN (SELECT CASE WHEN id = 1 THEN tags END FROM pxuni100)"),
              "");
    EXPECT_EQ(failure("SELECT id FROM pxuni100 WHERE label IN (SELECT CASE WHEN id = 1 THEN tags END FROM pxuni100)"),
              "42I48 Cannot compare array values with non-array values or array values of different depth");
}

// A UNION lines up the depths of its queries' columns.
TEST_F(ProjectExpressionDepthTest, UnionMatchesAnExpressionWithAnArrayColumn) {
    EXPECT_EQ(described("SELECT tags FROM pxuni100 UNION SELECT CASE WHEN id = 1 THEN tags END FROM pxuni100"), ":2/3");
    EXPECT_EQ(failure("SELECT label FROM pxuni100 UNION SELECT CASE WHEN id = 1 THEN tags END FROM pxuni100"),
              "42T22 Incompatible array depth for UNION column 1");
}

}  // namespace
