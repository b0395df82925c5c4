// Walk mode 6: whether a condition can run in the view being built: every table it names is
// in an earlier view or in this one (then the walk notes that it saw this view).
#include "qp_oper.h"
#include "qpc_optimise.h"
#include "qpc_view_build.h"
#include "qpc_walk_combine.h"
#include "qpc_walk_modes.h"

namespace {

constexpr int kMode = WALK_ASSIGNABLE;

// The earlier-view flag is tested first, so such a table passes without setting the caller's bool.
// Only a table of the view being built sets it, and a table in neither view gives 0.
int table_in_view(const QpcTable *table, WalkContext *ctx) {
    if (table->flags & QTBL_IN_EARLIER_VIEW) return 1;
    if (!(table->flags & QTBL_IN_CURRENT_VIEW)) return 0;
    *static_cast<bool *>(ctx->first) = true;
    return 1;
}

bool has_table_in_current_view(const QpcQuery *query) {
    for (const QpcTable *t = query->tables; t != nullptr; t = t->next)
        if (t->flags & QTBL_IN_CURRENT_VIEW) return true;
    return false;
}

int assignable_operand(QpOperand *op, WalkContext *ctx, int a) {
    int held = 0;
    // Operands that merely hold others are answered by walking their contents; held has a meaning
    // only when this returns true.
    if (walk_holder<kMode, WALK_ALL>(op, ctx, a, &held)) return held;
    switch (op->kind) {
        case QPC_COL:
            return table_in_view(op->val.col->table, ctx);
        case QPC_HAVING:
            // An item without a column names no table, so it passes.
            return op->val.having->col == nullptr || table_in_view(op->val.having->col->table, ctx);
        case QPC_REF_TABLE:
        case QPC_COMPNR_TBL:
            return table_in_view(op->val.table, ctx);
        case QPC_SUBQ_VIEW:
            return 1;
        case QPC_SUBQUERY: {
            QpcQuery *sub = op->val.query;
            // An optimised subquery passes without a look at its tables. Otherwise one of its own
            // tables must be in the view being built and its conditions must pass too; a missing
            // WHERE is tested here because do_on_expr_node would answer 0 for it.
            if (sub->flags & QQ_OPTIMISED) return 1;
            if (!has_table_in_current_view(sub)) return 0;
            return sub->where == nullptr || do_on_expr_node(sub->where, kMode, ctx, a);
        }
        case QPC_DB_VIEW:
            return 1;
        default:
            if (names_no_table(op->kind)) return 1;
            return walk_unhandled_operand(__FILE__, __LINE__, kMode, op);
    }
}

}  // namespace

const WalkSteps walk_assignable_steps = {walk_list<kMode, WALK_ALL>, walk_expr<kMode, WALK_ALL>,
                                         walk_sub_expr<kMode, WALK_ALL>, assignable_operand};

int assignable(QpExprNode *element, bool *current) {
    *current = false;
    // The steps write through ctx.first into *current. The walk stops at the first part that
    // fails, so after a result of 0 the bool reflects only the parts visited until then.
    WalkContext ctx{current, nullptr};
    return walk_element(element, kMode, &ctx, 0);
}
