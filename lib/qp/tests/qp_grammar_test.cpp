// The grammar: statements it accepts, the syntax-error reports with the unexpected token,
// precedence-sensitive forms, and nesting that exhausts the parse stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qp/qp_parse.h"
#include "qp_dictionary_fixture.h"

namespace {

using QpGrammarTest = QpDictionaryTest;

// The accepted side of the grammar: each statement goes through outcome(), which answers "ok" or
// the reports as "line:text". The statements pack many clauses together, so that a change of
// precedence or a new conflict between keywords shows up as a report here.
TEST_F(QpGrammarTest, AcceptedStatements) {
    const char *cases[] = {
        "select * from pxcus010",
        "SELECT T.* FROM pxcus010 T WHERE T.ckey > { :1, :2 } ORDER BY cusno, name desc AS SET WITH 3 ROWS",
        "select for update x.cusno :x, name from pxcus010 x for update using :v, pxord400",
        "select name from pxcus010 where (cusno) = 1 and (cusno = 1) or ((cusno+1)*2) = 4",
        "select name from pxcus010 where not (cusno = 1 or name <> 'b') and cusno #>= 3",
        "select name from pxcus010 where cusno not in (1, 2) and name in ('x', 'y') and "
        "cusno in (select cusno from pxord400 where ordno = cusno)",
        "select name from pxcus010 where exists (select * from pxord400 hint ordered)",
        "select name from pxcus010 where name alike 'x%' escape '\\' and name not like 'q' and "
        "ckey inrange {'a',1} and {'b',2}",
        "select name from pxcus010 where cusno between -1 and 5 * 2 - amount / 3 \\ 4 + 1 and 'x' & 'y' = 'xy'",
        "select name from pxcus010 where 'abc'(1) = 'b'(2, 3; 4) and date.num() = date.to.num(2008, 2, 3)",
        "select name from pxcus010 where :d = date '2008-02-03' and :e = date(2008, 2, 3) and :f = date() and "
        ":g = timestamp '2008-02-03 10:00:00' and :h = current_date and :i = current_timestamp and :j = empty",
        "select name, count(*) from pxcus010 group by name having count(*) > 1 order by 1 asc",
        "select name, cusno from pxcus010 order by 1 asc, cusno desc with retry repeat last row",
        "select name from pxcus010 as prepared set with :n rows hint use index 1, 2 on pxcus010 desc and all rows "
        "and array fetching and array size 10 and buffer 5 rows and 'text' and no hints",
        "update pxcus010 set amount = -2.5, name = 'x', code = :v where cusno = 1",
        "select name from pxcus010 where {name, cusno} = {'a', 2}",
    };
    for (const char *text : cases) {
        // Puts the statement into the failure message, since the expected value is the same for
        // the whole table.
        SCOPED_TRACE(text);
        EXPECT_EQ("ok", outcome(text));
    }
}

TEST_F(QpGrammarTest, SyntaxErrorsNameTheUnexpectedToken) {
    struct Case {
        const char *text;
        const char *report;
    };
    // Some cases pin down limits of the grammar and not mere typing errors: a subquery after in
    // selects a single column, so the comma is refused, and it takes no order by.
    const Case cases[] = {
        {"select", "1:End of Query not expected"},
        {"select name from", "1:End of Query not expected"},
        {"select name b from pxcus010", "1:Syntax error: 'b' not expected"},
        {"select name from pxcus010\nwhere cusno = = 1", "2:Syntax error: '=' not expected"},
        {"select name from pxcus010 where cusno = 1 and", "1:End of Query not expected"},
        {"select name from pxcus010 where cusno in (select ordno, cusno from pxord400)",
         "1:Syntax error: ',' not expected"},
        {"select name from pxcus010 where cusno in (select ordno from pxord400 order by ordno)",
         "1:Syntax error: 'order' not expected"},
        {"select name from pxcus010 [", "1:Syntax error: '[' not expected"},
        {"insert into pxcus010", "1:Syntax error: 'insert' not expected"},
        {"select name from pxcus010 where cusno = 1 select", "1:Syntax error: 'select' not expected"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.report, outcome(c.text));
        // Besides the report, a syntax error leaves its number in kfx_errno, which must survive
        // until outcome() has returned.
        EXPECT_EQ(302, kfx_errno);
    }
}

TEST_F(QpGrammarTest, DeepNestingParsesOrReportsTheSyntaxError) {
    // With 10000 open parentheses the parser runs out of stack before it reaches the condition, so
    // the token named is a '(' although the text is well formed. The same form with 100 levels
    // must still parse, which keeps the limit from being set too low.
    const std::string deep = std::string(10000, '(') + "cusno = 1" + std::string(10000, ')');
    EXPECT_EQ("1:Syntax error: '(' not expected", outcome("select name from pxcus010 where " + deep));
    const std::string shallow = std::string(100, '(') + "cusno = 1" + std::string(100, ')');
    EXPECT_EQ("ok", outcome("select name from pxcus010 where " + shallow));
}

// Uses no fixture, because a fixture would supply a handle. The callback is therefore installed
// and the list of reports cleared by hand.
TEST(QpGrammarNoHandleTest, RefusedWithoutCurrentHandle) {
    Qpc_top = nullptr;
    qp_test::reported().clear();
    QpcErrorFn previous = qpc_set_error_callback(qp_test::collect);
    EXPECT_NE(0, qpc_parse("select a from t"));
    // The previous callback goes back before the assertions, since a failing ASSERT leaves the
    // test at once.
    qpc_set_error_callback(previous);
    // Has to be an ASSERT: the next line reads element 0, which must exist.
    ASSERT_EQ(1u, qp_test::reported().size());
    EXPECT_NE(std::string::npos, qp_test::reported()[0].find("Global var Qpc_top not set"));
}

}  // namespace
