// Condition lists as the optimiser shapes them: the evaluation links, AND levels made in
// place and the element that ends an evaluation.
#include <gtest/gtest.h>

#include "qp/qp_oper.h"
#include "qp/qpc_conditions.h"
#include "qp_dictionary_fixture.h"

namespace {

class QpConditionLinksTest : public QpDictionaryTest {
protected:
    void TearDown() override {
        Qpc_top = previous_;
        QpDictionaryTest::TearDown();
    }
    // The WHERE list of the parsed text, the handle made current as at execution.
    QpExprNode *where(const char *text) {
        SqlId *id = parse(text);
        EXPECT_NE(nullptr, id) << reports();
        if (id == nullptr) return nullptr;
        previous_ = Qpc_top;
        Qpc_top = id;
        return id->top->where;
    }
    static QpExprNode *child(QpExprNode *n) { return static_cast<QpExprNode *>(n->child); }
    SqlId *previous_ = nullptr;
};

TEST_F(QpConditionLinksTest, AndLeavesGoOnWithTheNextAndOrLeavesWithTheContinuation) {
    QpExprNode *list = where("select name from pxcus010 where cusno = 1 and (name = 'a' or code = 'b') and cusno > 0");
    ASSERT_NE(nullptr, list);
    QpExprNode *end = make_ENDQ_expr();
    ASSERT_NE(nullptr, end);
    EXPECT_EQ(QPN_LEAF | QPN_AND, end->flags);
    EXPECT_EQ(QP_END_Q, static_cast<QpExpr *>(end->child)->oper);
    QpExprNode *first = list, *nested = first->next, *last = nested->next;
    ASSERT_NE(nullptr, last);
    ASSERT_FALSE(nested->flags & QPN_LEAF);
    last->next = end;
    complete_tree(list, end);
    EXPECT_EQ(nested, first->next_eval);
    QpExprNode *a = child(nested), *b = a->next;
    EXPECT_EQ(last, a->next_eval);
    EXPECT_EQ(last, b->next_eval);
    EXPECT_EQ(end, last->next_eval);
    // The walk stops at the continuation: the EndQ element keeps no link.
    EXPECT_EQ(nullptr, end->next_eval);
}

TEST_F(QpConditionLinksTest, AnOrListContinuesEveryBranchWithTheContinuation) {
    QpExprNode *list = where("select name from pxcus010 where cusno = 1 or (name = 'a' and code = 'b')");
    ASSERT_NE(nullptr, list);
    // The parser levels a WHERE list that starts with OR: the OR list is one level down.
    ASSERT_FALSE(list->flags & QPN_LEAF);
    QpExprNode *alternatives = child(list), *end = make_ENDQ_expr();
    ASSERT_NE(nullptr, end);
    complete_tree(alternatives, end);
    EXPECT_EQ(end, alternatives->next_eval);
    QpExprNode *both = child(alternatives->next);
    EXPECT_EQ(both->next, both->next_eval);
    EXPECT_EQ(end, both->next->next_eval);
}

TEST_F(QpConditionLinksTest, AnAndLevelMadeInPlaceTakesTheWholeListDown) {
    QpExprNode *list = where("select name from pxcus010 where cusno = 1 or name = 'a'");
    ASSERT_NE(nullptr, list);
    QpExprNode *alternatives = child(list);
    QpExprNode *second = alternatives->next;
    void *condition = alternatives->child;
    int16_t number = alternatives->number;
    ASSERT_EQ(alternatives, make_AND_level(alternatives, 1));
    EXPECT_EQ(QPN_AND, alternatives->flags);
    EXPECT_EQ(nullptr, alternatives->next);
    QpExprNode *moved = child(alternatives);
    EXPECT_EQ(condition, moved->child);
    EXPECT_EQ(number, moved->number);
    EXPECT_NE(number, alternatives->number);
    EXPECT_EQ(QPN_LEAF | QPN_OR, moved->flags & (QPN_LEAF | QPN_OR | QPN_AND));
    EXPECT_EQ(second, moved->next);
    // Not in place: a new AND element over the element.
    QpExprNode *outer = make_AND_level(alternatives, 0);
    ASSERT_NE(nullptr, outer);
    EXPECT_EQ(QPN_AND, outer->flags);
    EXPECT_EQ(alternatives, outer->child);
}

}  // namespace
