// Walk mode 10: every subquery a condition names gets views of its own; the condition's
// operator (a company-number condition counting as IN) decides the kind of its result.
#include "qp_oper.h"
#include "qpc_view_build.h"
#include "qpc_walk_combine.h"
#include "qpc_walk_modes.h"

namespace {

constexpr int kMode = WALK_SUBQUERY_VIEWS;

int subquery_views_expr(QpExpr *expr, WalkContext *ctx, int) {
    int oper = expr->oper == OP_COMPNR ? static_cast<int>(OP_IN) : expr->oper;
    return walk_operands<kMode, WALK_EACH>({expr->first, expr->second}, ctx, oper);
}

int subquery_views_operand(QpOperand *op, WalkContext *ctx, int a) {
    switch (op->kind) {
        case QPC_SUBQUERY:
            if (op->val.query->flags & QQ_OPTIMISED) return 0;
            return make_subquery(op, a, static_cast<EvalView *>(ctx->first));
        case QP_COMPNR_OPER:
            return op->val.compnr->operand != nullptr ? do_on_operand(op->val.compnr->operand, kMode, ctx, OP_IN) : 0;
        default: {
            int held = 0;
            return walk_holder<kMode, WALK_EACH>(op, ctx, a, &held) ? held : 0;
        }
    }
}

}  // namespace

const WalkSteps walk_subquery_views_steps = {walk_list<kMode, WALK_EACH>, subquery_views_expr,
                                             walk_sub_expr<kMode, WALK_EACH>, subquery_views_operand};

int make_subq_in_expr(QpExprNode *condition, EvalView *destination) {
    WalkContext ctx{destination, nullptr};
    return walk_element(condition, kMode, &ctx, 0);
}
