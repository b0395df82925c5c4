// Walk mode 8: whether a condition contains a given subquery, at any depth.
#include "qp_oper.h"
#include "qpc_view_build.h"
#include "qpc_walk_combine.h"
#include "qpc_walk_modes.h"

namespace {

// Searches a condition for one particular QpcQuery, matched by pointer and carried in the
// context's first slot; contains_operand examines the subqueries, and the shared templates combine
// the answers with WALK_ANY.
constexpr int kMode = WALK_CONTAINS_SUBQUERY;

int contains_operand(QpOperand *op, WalkContext *ctx, int a) {
    int held = 0;
    if (walk_holder<kMode, WALK_ANY>(op, ctx, a, &held)) return held;
    switch (op->kind) {
        case QPC_SUBQUERY:
        case QPC_SUBQ_VIEW:
            if (op->val.query == ctx->first) return 1;
            // A miss goes on into that query's own where, which is how deeper levels are reached;
            // a subquery without conditions answers 0.
            return op->val.query->where != nullptr && do_on_expr_node(op->val.query->where, kMode, ctx, a);
        default:
            return 0;
    }
}

}  // namespace

const WalkSteps walk_contains_subquery_steps = {walk_list<kMode, WALK_ANY>, walk_expr<kMode, WALK_ANY>,
                                                walk_sub_expr<kMode, WALK_ANY>, contains_operand};

int subq_in_expr_node(QpExprNode *element, QpcQuery *subquery) {
    WalkContext ctx{subquery, nullptr};
    return walk_element(element, kMode, &ctx, 0);
}
