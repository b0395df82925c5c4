// The grammar: statements it accepts, the syntax-error reports with the unexpected token,
// precedence-sensitive forms, and nesting that exhausts the parse stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qp/qp_parse.h"
#include "qp/qp_trace.h"
#include "qp/qpc_tree.h"

namespace {

std::vector<std::string> &reported() {
    static std::vector<std::string> all;
    return all;
}
void collect(int line, const char *text) { reported().push_back(std::to_string(line) + ":" + text); }

class QpGrammarTest : public testing::Test {
protected:
    void SetUp() override {
        handle_.mal_id = mal_reserve_id(0, 4096, nullptr, "qp grammar test");
        Qpc_top = &handle_;
        handle_.top = qpc_new<QpcQuery>();
        previous_ = qpc_set_error_callback(collect);
    }
    void TearDown() override {
        qpc_set_error_callback(previous_);
        Qpc_top = nullptr;
        mal_free_id(handle_.mal_id);
    }
    // "ok", or the reports joined by ";".
    std::string parse(const std::string &text) {
        reported().clear();
        handle_.error = 0;
        int result = qpc_parse(text.c_str());
        std::string out;
        for (const std::string &r : reported()) out += (out.empty() ? "" : ";") + r;
        if (result == 0 && out.empty()) return "ok";
        return out;
    }

    SqlId handle_ = {};
    QpcErrorFn previous_ = nullptr;
};

TEST_F(QpGrammarTest, AcceptedStatements) {
    const char *cases[] = {
        "select * from t",
        "SELECT T.* FROM T WHERE T._index2 > { :1, :2 } ORDER BY a, b desc AS SET WITH 3 ROWS",
        "select for update a :x, count(*), min(b), count(t.*) from t1 x for update using :v, t2",
        "select a from t where (a) = 1 and (a = 1) or ((a+1)*2) = 4",
        "select a from t where not (a = 1 or b <> 2) and c #>= 3",
        "select a from t where a not in (1, 2.5, 'x', y) and b in (select c from u where d = a)",
        "select a from t where exists (select * from u hint ordered)",
        "select a from t where a alike 'x%' escape '\\' and b not like 'q' and c inrange {1,2} and {3,4}",
        "select a from t where a between -1 and 5 * 2 - c / 3 \\ 4 + 1 and 'x' & 'y' = 'xy'",
        "select a from t where 3 from x refers to u path p1, p2 unref setunref",
        "select a from t where u referred by :v",
        "select a from t where 'abc'(1) = 'b'(2, 3; 4) and date.num() = date.to.num(2008, 2, 3)",
        "select a from t where d = date '2008-02-03' and e = date(2008, 2, 3) and f = date() and "
        "g = timestamp '2008-02-03 10:00:00' and h = current_date and i = current_timestamp and j = empty",
        "select a from t group by a, b having count(*) > 1 order by 1 asc with retry repeat last row",
        "select a from t as prepared set with :n rows hint use index 1, 2 on t desc and all rows and "
        "first rows and array fetching and no array fetching and array size 10 and buffer 5 rows and "
        "'text' and no hints",
        "update t set a = 1, b = -2.5, c = 'x', d = :v, e = date '2008-01-01', f = timestamp '2008-01-01 00:00:00' "
        "where g = 1",
        "delete from t x where a = 1",
        "select a from t where {a, b} = {1, 2} and c = {}",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ("ok", parse(text));
        EXPECT_EQ(0, handle_.error);
    }
}

TEST_F(QpGrammarTest, SyntaxErrorsNameTheUnexpectedToken) {
    struct Case {
        const char *text;
        const char *report;
    };
    const Case cases[] = {
        {"select", "1:End of Query not expected"},
        {"select a from", "1:End of Query not expected"},
        {"select a b from t", "1:Syntax error: 'b' not expected"},
        {"select a from t\nwhere a = = 1", "2:Syntax error: '=' not expected"},
        {"select a from t where a = 1 and", "1:End of Query not expected"},
        {"select a from t where a in (select b, c from u)", "1:Syntax error: ',' not expected"},
        {"select a from t where a in (select b from u order by b)", "1:Syntax error: 'order' not expected"},
        {"select a from t [", "1:Syntax error: '[' not expected"},
        {"insert into t", "1:Syntax error: 'insert' not expected"},
        {"select a from t where a = 1 select", "1:Syntax error: 'select' not expected"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.report, parse(c.text));
        EXPECT_EQ(302, handle_.error);
    }
}

TEST_F(QpGrammarTest, DeepNestingParsesOrReportsTheSyntaxError) {
    const std::string deep = std::string(10000, '(') + "a = 1" + std::string(10000, ')');
    EXPECT_EQ("1:Syntax error: '(' not expected", parse("select a from t where " + deep));
    const std::string shallow = std::string(100, '(') + "a = 1" + std::string(100, ')');
    EXPECT_EQ("ok", parse("select a from t where " + shallow));
}

TEST(QpGrammarNoHandleTest, RefusedWithoutCurrentHandle) {
    Qpc_top = nullptr;
    reported().clear();
    QpcErrorFn previous = qpc_set_error_callback(collect);
    EXPECT_NE(0, qpc_parse("select a from t"));
    qpc_set_error_callback(previous);
    ASSERT_EQ(1u, reported().size());
    EXPECT_NE(std::string::npos, reported()[0].find("Global var Qpc_top not set"));
}

}  // namespace
