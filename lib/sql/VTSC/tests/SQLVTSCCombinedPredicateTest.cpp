// Combined columns as operands of LIKE, IN lists and IS NULL: each predicate refuses a
// combined value of several members with its own error and takes a one-member combined
// column for its member.
#include <gtest/gtest.h>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/VTNode/tests/SQLVTSampleTablesFixture.h"

namespace {

using CombinedPredicateTest = SampleTablesPrepareTest;

TEST_F(CombinedPredicateTest, EachPredicateRefusesACombinedValueWithItsOwnError) {
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"SELECT cusno FROM pxcus010 WHERE ckey LIKE 'a%'", "42I08 Combined expression in LIKE predicate"},
        {"SELECT cusno FROM pxcus010 WHERE NOT ckey LIKE 'a%'", "42I08 Combined expression in LIKE predicate"},
        {"SELECT cusno FROM pxcus010 WHERE ckey IN (1, 2)", "42I26 Combined expression in IN predicate"},
        {"SELECT cusno FROM pxcus010 WHERE ckey IS NULL", "42I81 Row value constructor in IS NULL predicate"},
        {"SELECT cusno FROM pxcus010 WHERE ckey IS NOT NULL", "42I81 Row value constructor in IS NULL predicate"},
        // an element of the list is resolved as part of an expression
        {"SELECT cusno FROM pxcus010 WHERE cusno IN (1, ckey)", "42I10 Combined column 'ckey' used in expression"},
        // a combined column of one member stands for that member
        {"SELECT id FROM pxuni100 WHERE solo LIKE 'a%'", ""},
        {"SELECT id FROM pxuni100 WHERE solo IN ('a', 'b')", ""},
        {"SELECT id FROM pxuni100 WHERE solo IS NULL", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(failure(c.text), c.error) << c.text;
}

TEST_F(CombinedPredicateTest, TheErrorStandsOnTheLineOfTheValue) {
    const struct {
        const char *text;
        const char *state;
    } cases[] = {
        {"SELECT cusno FROM pxcus010 WHERE cusno = 1 AND\n\nckey LIKE 'a%'", "42I08"},
        {"SELECT cusno FROM pxcus010 WHERE cusno = 1 AND\n\nckey IN (1)", "42I26"},
        {"SELECT cusno FROM pxcus010 WHERE cusno = 1 AND\n\nckey IS NULL", "42I81"},
    };
    for (const auto &c : cases) {
        try {
            SQLPrepareTree(c.text, 0);
            ADD_FAILURE() << c.text;
        } catch (const SQLExSyntaxError &e) {
            EXPECT_STREQ(e.GetSQLState(), c.state) << c.text;
            EXPECT_EQ(e.GetLineNumber(), 3) << c.text;
        }
    }
}

}  // namespace
