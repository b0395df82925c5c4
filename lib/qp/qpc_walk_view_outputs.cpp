// Walk mode 5: the columns of the view being built that conditions left for later views or
// for the client still need.
#include "qp_oper.h"
#include "qpc_optimise.h"
#include "qpc_view_build.h"
#include "qpc_walk_combine.h"
#include "qpc_walk_modes.h"

namespace {

constexpr int kMode = WALK_VIEW_OUTPUTS;

bool in_current_view(const QpcTable *table) { return (table->flags & QTBL_IN_CURRENT_VIEW) != 0; }

// Returns -1 or 0 like the other steps. walk_holder is asked first, and when it takes the operand,
// its result in held stands and the switch is not reached.
int outputs_operand(QpOperand *op, WalkContext *ctx, int a) {
    int held = 0;
    if (walk_holder<kMode, WALK_EACH>(op, ctx, a, &held)) return held;
    ViewBuild &b = *static_cast<ViewBuild *>(ctx->first);
    switch (op->kind) {
        case QPC_COL:
            if (in_current_view(op->val.col->table)) add_in_col_list(b, op->val.col, DBV_NONE);
            return 0;
        case QPC_COMPNR_TBL:
            if (in_current_view(op->val.table)) add_in_col_list(b, compnr_col_of(op->val.table), DBV_NONE);
            return 0;
        // A subquery can refer to tables of the current view, so its where tree is walked with the
        // same mode and context. Without a where it needs nothing.
        case QPC_SUBQUERY:
        case QPC_SUBQ_VIEW:
            return op->val.query->where != nullptr ? do_on_expr_node(op->val.query->where, kMode, ctx, a) : 0;
        default:
            return 0;
    }
}

}  // namespace

const WalkSteps walk_view_outputs_steps = {walk_list<kMode, WALK_EACH>, walk_expr<kMode, WALK_EACH>,
                                           walk_sub_expr<kMode, WALK_EACH>, outputs_operand};

int view_outcols(ViewBuild &build) {
    WalkContext ctx{&build, nullptr};
    // Conditions flagged QPN_IN_VIEW are skipped, since only those left outside the view need its
    // columns passed on. The first negative result ends the walk.
    for (QpExprNode *n = view_conditions_of(build.query); n != nullptr; n = n->next)
        if (!(n->flags & QPN_IN_VIEW) && walk_element(n, kMode, &ctx, 0) < 0) return -1;
    return 0;
}
