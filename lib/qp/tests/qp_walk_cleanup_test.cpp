// Cleaning a condition tree before views are built again: view marks go, subqueries lose
// their views and their tables' placement.
#include <gtest/gtest.h>

#include "qp/qp_oper.h"
#include "qp/qpc_optimise.h"
#include "qp_dictionary_fixture.h"

namespace {

using QpWalkCleanupTest = QpDictionaryTest;

// Marks a parsed condition tree by hand, two subqueries deep, the way building views would, and
// checks what cleanup_tree takes back. One call on the top query's conditions has to reach a
// nested list, the subquery inside it and the subquery inside that one.
QpExpr *leaf(QpExprNode *n) { return static_cast<QpExpr *>(n->child); }

TEST_F(QpWalkCleanupTest, ViewMarksAndSubqueryViewsAreCleared) {
    SqlId *id = parse(
        "select x.name from pxcus010 x where x.cusno = 1 and (x.name = 'a' or exists (select * from pxord400 p where "
        "p.cusno = x.cusno and p.ordno in (select q.ordno from pxord400 q)))");
    ASSERT_NE(nullptr, id) << reports();
    // The WHERE list holds cusno = 1 and then a nested OR list, whose child is itself a chain of
    // nodes: the name test, then EXISTS. The second operand of EXISTS leads to p, and that of p's
    // IN to q.
    QpExprNode *first = id->top->where, *nested = first->next;
    QpExprNode *name = static_cast<QpExprNode *>(nested->child), *exists = name->next;
    QpOperand *sub = leaf(exists)->second;
    ASSERT_EQ(QPC_SUBQUERY, sub->kind);
    QpcQuery *p = sub->val.query;
    QpExprNode *inner = p->where->next;
    QpOperand *in = leaf(inner)->second;
    ASSERT_EQ(QPC_SUBQUERY, in->kind);
    QpcQuery *q = in->val.query;
    // As building views leaves them.
    int marker = 0;
    // The pointer only has to be non-null. No QueryViews object stands behind it, so the cleanup
    // may drop it but not read through it.
    auto *views = reinterpret_cast<QueryViews *>(&marker);
    for (QpExprNode *n : {first, nested, name, exists, p->where, inner}) n->flags |= QPN_IN_VIEW;
    for (QpcQuery *s : {p, q}) {
        s->views = views;
        s->flags |= QQ_OPTIMISED;
        s->tables->flags |= QTBL_PLACED | QTBL_IN_EARLIER_VIEW | QTBL_IN_CURRENT_VIEW | QTBL_SELECTED;
    }
    sub->kind = QPC_SUBQ_VIEW;
    in->kind = QPC_SUBQ_VIEW;
    id->top->tables->flags |= QTBL_PLACED;

    EXPECT_EQ(0, cleanup_tree(id->top->where));
    for (QpExprNode *n : {first, nested, name, exists, p->where, inner}) EXPECT_FALSE(n->flags & QPN_IN_VIEW);
    EXPECT_TRUE(first->flags & QPN_LEAF);
    for (QpcQuery *s : {p, q}) {
        EXPECT_EQ(nullptr, s->views);
        EXPECT_FALSE(s->flags & QQ_OPTIMISED);
        // QTBL_SELECTED was set beside the three placement flags and has to outlast them.
        EXPECT_EQ(QTBL_SELECTED,
                  s->tables->flags & (QTBL_PLACED | QTBL_IN_EARLIER_VIEW | QTBL_IN_CURRENT_VIEW | QTBL_SELECTED));
    }
    EXPECT_EQ(QPC_SUBQUERY, sub->kind);
    EXPECT_EQ(QPC_SUBQUERY, in->kind);
    // Only the subqueries' tables: the top query's are the caller's to reset.
    EXPECT_TRUE(id->top->tables->flags & QTBL_PLACED);
}

}  // namespace
