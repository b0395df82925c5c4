// Conditions the grammar builds: connectors and De Morgan under NOT, inverted comparisons,
// WHERE lists levelled under AND, constants, shared host variables, integer range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qp/qp_lex.h"
#include "qp/qp_oper.h"
#include "qp/qp_parse.h"
#include "qp/qp_trace.h"
#include "qp/qpc_conditions.h"
#include "qp/qpc_tree.h"
#include "qp_dictionary_fixture.h"

namespace {

// Prints the condition trees that the parser builds as compact text, so that a test can compare a
// whole WHERE list with one string. where() puts a condition into a fixed SELECT, parses it and
// gives the resulting list to list_text(), which calls itself for nested lists and operand_text()
// for the two sides of a comparison. Other tests read the handle directly for shared host
// variables, flags and the row count. The clause checks at the end parse nothing: they make their
// own handle current and change its clause between calls.
std::string operand_text(const QpOperand *op) {
    if (op == nullptr) return "?";
    switch (op->kind) {
        case QP_LONG:
            return std::to_string(op->val.lng);
        case QP_DOUBLE:
            // std::to_string writes six decimals, so 2.5 is expected as 2.500000.
            return std::to_string(op->val.dbl->value);
        case QP_STRING:
            return std::string("'") + op->val.str + "'";
        case QPC_HOSTVAR:
            return ":" + std::string(op->val.hostvar->name);
        case QP_SUBEXPR: {
            const QpcSubexprRec *s = op->val.subexpr;
            // Brackets go round every subexpression, so the text shows how operators were grouped:
            // 1 + 2 * 3 - 4 prints as ((1+(2*3))-4).
            return "(" + operand_text(s->first) + oper_name(s->oper) + operand_text(s->second) + ")";
        }
        case QPC_COMBINED: {
            std::string out = "{";
            for (const QpOperandList *e = op->val.list; e != nullptr; e = e->next)
                out += operand_text(e->operand) + (e->next ? "," : "");
            return out + "}";
        }
        default:
            return oper_name(op->kind);
    }
}

// A list as connector-prefixed elements: "&" AND, "|" OR; nested lists in brackets.
std::string list_text(const QpExprNode *n) {
    std::string out;
    for (; n != nullptr; n = n->next) {
        // The connector is printed for each element, the first included, so a list whose nodes
        // disagree, or a node with neither flag, shows up in the comparison.
        out += (n->flags & QPN_AND) ? "&" : (n->flags & QPN_OR) ? "|" : "?";
        if (n->flags & QPN_LEAF) {
            const auto *e = static_cast<const QpExpr *>(n->child);
            out += operand_text(e->first) + oper_name(e->oper) + operand_text(e->second);
        } else {
            out += "[" + list_text(static_cast<const QpExprNode *>(n->child)) + "]";
        }
        if (n->next) out += " ";
    }
    return out;
}

class QpTreeBuildTest : public QpDictionaryTest {
protected:
    std::string where(const std::string &condition) {
        SqlId *id = parse("select name from pxcus010 where " + condition);
        // An ASSERT macro returns without a value and cannot be used in a function that returns a
        // string, so the null handle is caught again below.
        EXPECT_NE(nullptr, id) << reports();
        return id != nullptr ? list_text(id->top->where) : reports();
    }
};

// The outermost list is an AND level, so an OR condition becomes one nested element of it:
// "&[|:a=1 |:b=2]". NOT turns the comparisons and the connector round, which can remove or create
// that nesting. not (:a = 1 or :b = 2) becomes two plain AND elements, while not (:a > 1 and :b >=
// 2) becomes a nested OR list.
TEST_F(QpTreeBuildTest, ConditionLists) {
    struct Case {
        const char *condition;
        const char *list;
    };
    const Case cases[] = {
        {":a = 1", "&:a=1"},
        {"(:a = 1)", "&:a=1"},
        {"(:a) = 1", "&:a=1"},
        {"((:a+1)*2) = 4", "&((:a+1)*2)=4"},
        {":a = 1 and :b > 2 and :c #< 3", "&:a=1 &:b>2 &:c#<3"},
        {":a = 1 or :b = 2", "&[|:a=1 |:b=2]"},
        {":a = 1 and :b = 2 or :c = 3", "&[|[&:a=1 &:b=2] |:c=3]"},
        {":a = 1 or :b = 2 and :c = 3", "&[|:a=1 |[&:b=2 &:c=3]]"},
        {"not :a = 1", "&:a<>1"},
        {"not (:a = 1 or :b = 2)", "&:a<>1 &:b<>2"},
        {"not (:a > 1 and :b >= 2)", "&[|:a<=1 |:b<2]"},
        {"not (:a < 1 or not :b <= 2)", "&:a>=1 &:b<=2"},
        {"not (:a #> 1 or :b #>= 2 or :c #< 3 or :d #<= 4)", "&:a#<=1 &:b#<2 &:c#>=3 &:d#>4"},
        {"not not :a <> 1", "&:a<>1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.condition);
        EXPECT_EQ(c.list, where(c.condition));
        // ignore_oper outlives a parse, so it must be back at 0 after each condition.
        EXPECT_EQ(0, ignore_oper);
        EXPECT_EQ("", reports());
    }
}

TEST_F(QpTreeBuildTest, ConstantsAndArithmetic) {
    EXPECT_EQ("&:a=-5 &:b=2.500000 &:c='it's' &:d=0 &:e=1 &{:e,:g}={1,'x'} &:f=((1+(2*3))-4)",
              where(":a = -5 and :b = 2.5 and :c = 'it''s' and :d = empty and :e = 1 and {:e, :g} = {1, 'x'} and :f = "
                    "1 + 2 * 3 - 4"));
    // Both ends of the range are accepted. The digits 2147483648 fit only with their minus sign,
    // so the range has to be judged on the signed value; the next test refuses the same digits
    // without it.
    EXPECT_EQ("&:a=-2147483648 &:b=2147483647", where(":a = -2147483648 and :b = 2147483647"));
    EXPECT_EQ("", reports());
}

TEST_F(QpTreeBuildTest, IntegerOutsideThirtyTwoBitsIsRefused) {
    // The first value past each end, and one too wide even for 64 bits, which must not wrap round
    // into the range.
    const char *cases[] = {"2147483648", "-2147483649", "99999999999999999999999"};
    for (const char *literal : cases) {
        SCOPED_TRACE(literal);
        EXPECT_EQ(nullptr, parse(std::string("select name from pxcus010 where :a = ") + literal));
        // The report quotes the literal with its sign, as in '-2147483649'.
        EXPECT_EQ(std::string("1:Integer constant '") + literal + "' out of range", reports());
        EXPECT_EQ(301, kfx_errno);
    }
}

TEST_F(QpTreeBuildTest, HostVariablesAreSharedByName) {
    SqlId *id =
        parse("select name from pxcus010 where :v = 1 and :w = 2 and :v = 3 and current_date = current_timestamp");
    ASSERT_NE(nullptr, id) << reports();
    int count = 0;
    for (QpcHostvar *v = id->hostvars; v != nullptr; v = v->next) ++count;
    // Three uses of two names give two entries; current_date and current_timestamp are not counted
    // in this list.
    EXPECT_EQ(2, count);
    const QpExprNode *first = id->top->where;
    // The AND conditions form one flat list, so two steps lead from the first use of :v to the
    // second.
    const QpExprNode *third = first->next->next;
    // The pointers are compared, not the names: both uses must lead to the same object.
    EXPECT_EQ(static_cast<QpExpr *>(first->child)->first->val.hostvar,
              static_cast<QpExpr *>(third->child)->first->val.hostvar);
    ASSERT_NE(nullptr, id->current_date);
    EXPECT_EQ(QPT_NUMBER, id->current_date->type);
    EXPECT_NE(id->current_date, id->current_timestamp);
}

TEST_F(QpTreeBuildTest, StatementKindsAndClauseFlags) {
    struct Case {
        const char *text;
        int flags;
        int action;
    };
    // Flags are compared as a whole, so an extra flag fails as well as a lacking one. An aggregate
    // sets QQ_GROUPED without GROUP BY, and GROUP BY sets it without an aggregate. count(*) names
    // no column and goes without QQ_OWN_COLUMN.
    const Case cases[] = {
        {"select name from pxcus010", QQ_SELECT | QQ_OWN_COLUMN, 1},
        {"select for update name from pxcus010", QQ_SELECT | QQ_FOR_UPDATE | QQ_OWN_COLUMN, 1},
        {"select name from pxcus010 order by name as prepared set",
         QQ_SELECT | QQ_ORDERED | QQ_PREPARED_SET | QQ_OWN_COLUMN, 1},
        {"update pxcus010 set name = 'a'", QQ_UPDATE | QQ_OWN_COLUMN, 2},
        {"delete from pxlog900", QQ_DELETE, 4},
        {"select count(*) from pxcus010", QQ_SELECT | QQ_GROUPED, 1},
        {"select name, max(cusno) from pxcus010 group by name", QQ_SELECT | QQ_GROUPED | QQ_OWN_COLUMN, 1},
        {"select name from pxcus010 group by name", QQ_SELECT | QQ_GROUPED | QQ_OWN_COLUMN, 1},
    };
    // A table without references, which a DELETE may change.
    dump("dpxlog900", dd_test::column("pxlog900.nr", "pxnum") + "I\n" + dd_test::a("I", "1") + dd_test::a("A", "1") +
                          dd_test::a("K  F", "pxlog900.nr"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SqlId *id = parse(c.text);
        ASSERT_NE(nullptr, id) << reports();
        EXPECT_EQ(c.flags, id->top->flags);
        EXPECT_EQ(c.action, classic_sql_action_type(id));
    }
}

TEST_F(QpTreeBuildTest, SetRowsOperand) {
    SqlId *id = parse("select name from pxcus010 as set with 3 rows");
    ASSERT_NE(nullptr, id);
    ASSERT_NE(nullptr, id->top->rows);
    EXPECT_EQ("3", operand_text(id->top->rows));
    id = parse("select name from pxcus010 as set with :n rows");
    ASSERT_NE(nullptr, id);
    EXPECT_EQ(":n", operand_text(id->top->rows));
}

// Uses no dictionary fixture, so the symbol table, the memory id, the current handle and the error
// callback are set up here and the last three undone at the end.
TEST(QpClauseChecksTest, OperandsAndOperatorsByClause) {
    init_symtab();
    SqlId handle = {};
    handle.mal_id = mal_reserve_id(0, 4096, nullptr, "qp clause checks");
    Qpc_top = &handle;
    qp_test::reported().clear();
    QpcErrorFn previous = qpc_set_error_callback(qp_test::collect);
    QpOperand col = {};
    col.kind = QPC_COL;
    QpOperand having = {};
    having.kind = QPC_HAVING;
    // Clause 1 is WHERE and clause 2 is HAVING, as the expected reports show; a column operand
    // passes in the first and is refused in the second.
    handle.clause = 1;
    EXPECT_EQ(1, operand_allowed(&col));
    EXPECT_EQ(0, operand_allowed(&having));
    EXPECT_EQ(1, operator_allowed(OP_EXISTS));
    // An absent operand is allowed, as is operator 0 below, and neither adds a report.
    EXPECT_EQ(1, operand_allowed(nullptr));
    handle.clause = 2;
    EXPECT_EQ(0, operand_allowed(&col));
    EXPECT_EQ(0, operator_allowed(OP_EXISTS));
    EXPECT_EQ(1, operator_allowed(0));
    const std::vector<std::string> expected = {"Operand QpcHaving not allowed in WHERE",
                                               "Operand QpcCol not allowed in HAVING",
                                               "Operator EXISTS not allowed in HAVING"};
    std::vector<std::string> got;
    // Drops the prefix up to the first colon, leaving just the message to compare.
    for (const std::string &r : qp_test::reported()) got.push_back(r.substr(r.find(':') + 1));
    EXPECT_EQ(expected, got);
    // With clause 0 the operand is refused too, but the message goes to stderr. It runs after the
    // reports were compared, so it plays no part in them.
    handle.clause = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, operand_allowed(&col));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Illegal condition at "));
    qpc_set_error_callback(previous);
    // The handle is a local variable, so the global pointer must be cleared before the test
    // returns.
    Qpc_top = nullptr;
    mal_free_id(handle.mal_id);
}

}  // namespace
