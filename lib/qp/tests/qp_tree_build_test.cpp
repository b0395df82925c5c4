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

namespace {

std::vector<std::string> &reported() {
    static std::vector<std::string> all;
    return all;
}
void collect(int, const char *text) { reported().push_back(text); }

std::string operand_text(const QpOperand *op) {
    if (op == nullptr) return "?";
    switch (op->kind) {
        case QP_LONG:
            return std::to_string(op->val.lng);
        case QP_DOUBLE:
            return std::to_string(op->val.dbl->value);
        case QP_STRING:
            return std::string("'") + op->val.str + "'";
        case QPC_HOSTVAR:
            return ":" + std::string(op->val.hostvar->name);
        case QP_SUBEXPR: {
            const QpcSubexprRec *s = op->val.subexpr;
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

class QpTreeBuildTest : public testing::Test {
protected:
    void SetUp() override {
        init_symtab();
        handle_.mal_id = mal_reserve_id(0, 4096, nullptr, "qp tree build test");
        Qpc_top = &handle_;
        handle_.top = qpc_new<QpcQuery>();
        previous_ = qpc_set_error_callback(collect);
        reported().clear();
    }
    void TearDown() override {
        qpc_set_error_callback(previous_);
        Qpc_top = nullptr;
        mal_free_id(handle_.mal_id);
    }
    std::string where(const std::string &condition) {
        EXPECT_EQ(0, qpc_parse(("select a from t where " + condition).c_str()));
        return list_text(handle_.top->where);
    }

    SqlId handle_ = {};
    QpcErrorFn previous_ = nullptr;
};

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
        EXPECT_EQ(0, ignore_oper);
    }
    EXPECT_TRUE(reported().empty());
}

TEST_F(QpTreeBuildTest, ConstantsAndArithmetic) {
    EXPECT_EQ("&:a=-5 &:b=2.500000 &:c='it's' &:d=0 &:e={1,'x'} &:f=((1+(2*3))-4)",
              where(":a = -5 and :b = 2.5 and :c = 'it''s' and :d = empty and :e = {1, 'x'} and :f = 1 + 2 * 3 - 4"));
    EXPECT_EQ("&:a=-2147483648 &:b=2147483647", where(":a = -2147483648 and :b = 2147483647"));
    EXPECT_TRUE(reported().empty());
}

TEST_F(QpTreeBuildTest, IntegerOutsideThirtyTwoBitsIsRefused) {
    const char *cases[] = {"2147483648", "-2147483649", "99999999999999999999999"};
    for (const char *literal : cases) {
        SCOPED_TRACE(literal);
        reported().clear();
        handle_.error = 0;
        where(std::string(":a = ") + literal);
        ASSERT_EQ(1u, reported().size());
        EXPECT_EQ(std::string("Integer constant '") + literal + "' out of range", reported()[0]);
        EXPECT_EQ(301, handle_.error);
    }
}

TEST_F(QpTreeBuildTest, HostVariablesAreSharedByName) {
    where(":v = 1 and :w = 2 and :v = 3 and current_date = current_timestamp");
    int count = 0;
    for (QpcHostvar *v = handle_.hostvars; v != nullptr; v = v->next) ++count;
    EXPECT_EQ(2, count);
    const QpExprNode *first = handle_.top->where;
    const QpExprNode *third = first->next->next;
    EXPECT_EQ(static_cast<QpExpr *>(first->child)->first->val.hostvar,
              static_cast<QpExpr *>(third->child)->first->val.hostvar);
    ASSERT_NE(nullptr, handle_.current_date);
    EXPECT_EQ(QPT_NUMBER, handle_.current_date->type);
    EXPECT_NE(handle_.current_date, handle_.current_timestamp);
}

TEST_F(QpTreeBuildTest, StatementKindsAndClauseFlags) {
    struct Case {
        const char *text;
        int flags;
    };
    const Case cases[] = {
        {"select a from t", QQ_SELECT},
        {"select for update a from t", QQ_SELECT | QQ_FOR_UPDATE},
        {"select a from t order by a as prepared set", QQ_SELECT | QQ_ORDERED | QQ_PREPARED_SET},
        {"update t set a = 1", QQ_UPDATE},
        {"delete from t", QQ_DELETE},
        {"select count(*) from t", QQ_SELECT | QQ_GROUPED},
        {"select a, max(b) from t group by a", QQ_SELECT | QQ_GROUPED},
        {"select a from t group by a", QQ_SELECT | QQ_GROUPED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        handle_.top->flags = 0;
        EXPECT_EQ(0, qpc_parse(c.text));
        EXPECT_EQ(c.flags, handle_.top->flags);
    }
}

TEST_F(QpTreeBuildTest, SetRowsOperand) {
    EXPECT_EQ(0, qpc_parse("select a from t as set with 3 rows"));
    ASSERT_NE(nullptr, handle_.top->rows);
    EXPECT_EQ("3", operand_text(handle_.top->rows));
    EXPECT_EQ(0, qpc_parse("select a from t as set with :n rows"));
    EXPECT_EQ(":n", operand_text(handle_.top->rows));
}

TEST_F(QpTreeBuildTest, ClauseChecks) {
    QpOperand col = {};
    col.kind = QPC_COL;
    QpOperand having = {};
    having.kind = QPC_HAVING;
    handle_.clause = 1;
    EXPECT_EQ(1, operand_allowed(&col));
    EXPECT_EQ(0, operand_allowed(&having));
    EXPECT_EQ(1, operator_allowed(OP_EXISTS));
    EXPECT_EQ(1, operand_allowed(nullptr));
    handle_.clause = 2;
    EXPECT_EQ(0, operand_allowed(&col));
    EXPECT_EQ(0, operator_allowed(OP_EXISTS));
    EXPECT_EQ(1, operator_allowed(0));
    const std::vector<std::string> expected = {"Operand QpcHaving not allowed in WHERE",
                                               "Operand QpcCol not allowed in HAVING",
                                               "Operator EXISTS not allowed in HAVING"};
    EXPECT_EQ(expected, reported());
    handle_.clause = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, operand_allowed(&col));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Illegal condition at "));
}

}  // namespace
