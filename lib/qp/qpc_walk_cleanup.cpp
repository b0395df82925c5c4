// Walk mode 13: the marks that building views leaves on conditions and subqueries are
// cleared, so that the views can be built again.
#include "qp_oper.h"
#include "qpc_optimise.h"
#include "qpc_walk_modes.h"

namespace {

int cleanup_list(QpExprNode *list, WalkContext *ctx, int a) {
    for (QpExprNode *n = list; n != nullptr; n = n->next) {
        n->flags &= static_cast<uint8_t>(~QPN_IN_VIEW);
        walk_element(n, WALK_CLEANUP, ctx, a);
    }
    return 0;
}

int cleanup_expr(QpExpr *expr, WalkContext *ctx, int a) {
    if (expr->first != nullptr) do_on_operand(expr->first, WALK_CLEANUP, ctx, a);
    if (expr->second != nullptr) do_on_operand(expr->second, WALK_CLEANUP, ctx, a);
    return 0;
}

// The subquery's views go with the evaluation data; the operand is a plain subquery again.
int cleanup_operand(QpOperand *op, WalkContext *ctx, int a) {
    if (op->kind != QPC_SUBQUERY && op->kind != QPC_SUBQ_VIEW) return 0;
    QpcQuery *sub = op->val.query;
    op->kind = QPC_SUBQUERY;
    sub->views = nullptr;
    sub->flags &= ~QQ_OPTIMISED;
    re_init_tables(sub);
    if (sub->where != nullptr) do_on_expr_node(sub->where, WALK_CLEANUP, ctx, a);
    return 0;
}

}  // namespace

const WalkSteps walk_cleanup_steps = {cleanup_list, cleanup_expr, nullptr, cleanup_operand};

int cleanup_tree(QpExprNode *list) {
    WalkContext ctx{nullptr, nullptr};
    return do_on_expr_node(list, WALK_CLEANUP, &ctx, 0);
}

void re_init_tables(QpcQuery *query) {
    for (QpcTable *t = query->tables; t != nullptr; t = t->next) {
        t->flags &= ~(QTBL_PLACED | QTBL_IN_EARLIER_VIEW | QTBL_IN_CURRENT_VIEW);
        t->view = nullptr;
    }
}
