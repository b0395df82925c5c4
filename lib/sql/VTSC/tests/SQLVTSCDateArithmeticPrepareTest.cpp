// Date arithmetic where a statement needs one type: a select item or an aggregate over a
// date minus a bare number is ambiguous (the number reads as a day count or as a date),
// an interval literal or a comparison settles it.
#include <gtest/gtest.h>

#include "sql/VTNode/tests/SQLVTSampleTablesFixture.h"

namespace {

using DateArithmeticPrepareTest = SampleTablesPrepareTest;

constexpr int kAnsi = 0x10;  // interval literals are ANSI syntax

TEST_F(DateArithmeticPrepareTest, ABareNumberLeavesTheResultTypeOpen) {
    struct Case {
        const char *text;
        const char *columns;  // name:type/depth, or the error
        int mode = 0;
    } cases[] = {
        {"SELECT born - 1 FROM pxuni100", "42T26 Value expression in SELECT clause has ambiguous type"},
        {"SELECT MAX(born - 1) FROM pxuni100", "42T31 No appropriate type could be derived for aggregate function"},
        {"SELECT CAST(born - 1 AS DATE) FROM pxuni100", "42T11 Type conflict on cast expression."},
        {"SELECT born - id FROM pxuni100", "42T08 Incorrect operand types for operator '-'"},
        // an interval literal is a day count only
        {"SELECT born - INTERVAL '1' DAY, INTERVAL '2' DAY + born FROM pxuni100", ":8/1 :8/1", kAnsi},
        {"SELECT MAX(born - INTERVAL '1' DAY), MIN(born - born) FROM pxuni100", ":8/1 :32/1", kAnsi},
        {"SELECT stamp - INTERVAL '60' SECOND, stamp - stamp FROM pxuni100", ":16/1 :64/1", kAnsi},
        // a date plus a number has one reading: the number is a day count
        {"SELECT born + 1, 1 + born, born + -1 FROM pxuni100", ":8/1 :8/1 :8/1"},
        // a comparison settles the reading: with a date a day count, with an interval a date
        {"SELECT id FROM pxuni100 WHERE born - 1 = born", "id:1/1"},
        {"SELECT id FROM pxuni100 WHERE born - 1 > INTERVAL '3' DAY", "id:1/1", kAnsi},
    };
    for (const Case &c : cases) EXPECT_EQ(described(c.text, c.mode), c.columns) << c.text;
}

}  // namespace
