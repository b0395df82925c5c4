// The condition walker: each entry hands its level to the step of the walk mode.
#include "qpc_walk.h"

#include "qp_trace.h"
#include "qpc_walk_modes.h"

namespace {

// A mode without a step table, such as 11 or 12, gives null, which the entries below turn into a
// trace. A new mode needs a case here as well as its value in WalkMode.
const WalkSteps *steps_of(int mode) {
    switch (mode) {
        case WALK_COST:
            return &walk_cost_steps;
        case WALK_DEPENDENCY:
            return &walk_dependency_steps;
        case WALK_USES_TABLE:
            return &walk_uses_table_steps;
        case WALK_VIEW_INPUTS:
            return &walk_view_inputs_steps;
        case WALK_VIEW_OUTPUTS:
            return &walk_view_outputs_steps;
        case WALK_ASSIGNABLE:
            return &walk_assignable_steps;
        case WALK_SEND:
            return &walk_send_steps;
        case WALK_CONTAINS_SUBQUERY:
            return &walk_contains_subquery_steps;
        case WALK_ON_DRIVER:
            return &walk_on_driver_steps;
        case WALK_SUBQUERY_VIEWS:
            return &walk_subquery_views_steps;
        case WALK_CLEANUP:
            return &walk_cleanup_steps;
        case WALK_COMPNR_CHECK:
            return &walk_compnr_check_steps;
        default:
            return nullptr;
    }
}

}  // namespace

// Tracing does not end the walk: the entry then answers 0, which each mode reads its own way.
// Under WALK_ALL it fails the whole condition, under WALK_ANY it is no match, and under WALK_EACH
// the visit goes on.
void walk_illegal_combination(const char *file, int line, int mode, int code) {
    qpdump(0, "Illegal combination %s:%d: mode %d op %d\n", file, line, mode, code);
}

// An empty list gives 0 before the mode is even looked at. For a WALK_ALL mode that reads as a
// failure, so callers that want an absent condition to pass must test for null themselves.
int do_on_expr_node(QpExprNode *list, int mode, WalkContext *ctx, int a) {
    if (list == nullptr) return 0;
    const WalkSteps *steps = steps_of(mode);
    if (steps == nullptr || steps->list == nullptr) {
        walk_illegal_combination(__FILE__, __LINE__, mode, 0);
        return 0;
    }
    // The step calls these entries again for what it finds below, with the same mode and context,
    // so nested levels use the same table.
    return steps->list(list, ctx, a);
}

int do_on_expr(QpExpr *expr, int mode, WalkContext *ctx, int a) {
    const WalkSteps *steps = steps_of(mode);
    if (steps == nullptr || steps->expr == nullptr) {
        walk_illegal_combination(__FILE__, __LINE__, mode, expr->oper);
        return 0;
    }
    return steps->expr(expr, ctx, a);
}

int do_on_sub_expr(QpcSubexprRec *sub, int mode, WalkContext *ctx, int a) {
    const WalkSteps *steps = steps_of(mode);
    // The cleanup and company-number tables leave this step null; their operand steps answer a
    // sub-expression without descending into it.
    if (steps == nullptr || steps->sub_expr == nullptr) {
        walk_illegal_combination(__FILE__, __LINE__, mode, sub->oper);
        return 0;
    }
    return steps->sub_expr(sub, ctx, a);
}

// The operand must not be null, as its kind is read when a step is lacking; callers skip absent
// operands first.
int do_on_operand(QpOperand *op, int mode, WalkContext *ctx, int a) {
    const WalkSteps *steps = steps_of(mode);
    if (steps == nullptr || steps->operand == nullptr) {
        walk_illegal_combination(__FILE__, __LINE__, mode, op->kind);
        return 0;
    }
    return steps->operand(op, ctx, a);
}
