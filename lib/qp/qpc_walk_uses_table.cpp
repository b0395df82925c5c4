// Walk mode 3: whether a condition or operand refers to the examined table.
#include "qp_oper.h"
#include "qpc_optimise.h"
#include "qpc_walk_modes.h"

namespace {

// Answers whether a condition or operand mentions one table, stopping at the first hit. The table
// is compared by pointer and comes from the context's first slot; the second slot is not read
// here, so the dependency walk can pass its own context. An operand kind the mode does not handle
// is traced and counts as no mention.
const QpcTable *examined(const WalkContext *ctx) { return static_cast<const QpcTable *>(ctx->first); }

int uses(QpOperand *op, WalkContext *ctx) { return op != nullptr && do_on_operand(op, WALK_USES_TABLE, ctx, 0); }

int uses_list(QpExprNode *list, WalkContext *ctx, int a) {
    for (QpExprNode *n = list; n != nullptr; n = n->next) {
        int r = walk_element(n, WALK_USES_TABLE, ctx, a);
        if (r) return 1;
    }
    return 0;
}

int uses_expr(QpExpr *expr, WalkContext *ctx, int) { return uses(expr->first, ctx) || uses(expr->second, ctx); }

int uses_sub_expr(QpcSubexprRec *sub, WalkContext *ctx, int) {
    return uses(sub->first, ctx) || uses(sub->second, ctx) || uses(sub->second_index, ctx) || uses(sub->size, ctx);
}

int uses_operand(QpOperand *op, WalkContext *ctx, int a) {
    switch (op->kind) {
        case QPC_COL:
            return op->val.col->table == examined(ctx);
        case QPC_HAVING:
            return op->val.having->col != nullptr && op->val.having->col->table == examined(ctx);
        case QPC_REF_TABLE:
        case QPC_COMPNR_TBL:
            return op->val.table == examined(ctx);
        case QPC_SUBQUERY:
        case QPC_SUBQ_VIEW: {
            // Only the conditions are searched, not the subquery's table list, so a subquery
            // without conditions answers 0.
            QpExprNode *where = optimiser_conditions(op->val.query);
            return where != nullptr && do_on_expr_node(where, WALK_USES_TABLE, ctx, a) != 0;
        }
        case QP_COMPNR_OPER:
            return uses(op->val.compnr->operand, ctx);
        case QPC_COMB_COL:
            // Both the combined column and its children are tried, since the table may be named by
            // either.
            if (uses(op->val.comb_col->column, ctx)) return 1;
            for (const QpOperandList *e = op->val.comb_col->children; e != nullptr; e = e->next)
                if (uses(e->operand, ctx)) return 1;
            return 0;
        case QPC_COMBINED:
            for (const QpOperandList *e = op->val.list; e != nullptr; e = e->next)
                if (uses(e->operand, ctx)) return 1;
            return 0;
        case QP_SUBEXPR:
            return do_on_sub_expr(op->val.subexpr, WALK_USES_TABLE, ctx, a);
        default:
            return walk_value_operand(op->kind) ? 0 : walk_unhandled_operand(__FILE__, __LINE__, WALK_USES_TABLE, op);
    }
}

}  // namespace

const WalkSteps walk_uses_table_steps = {uses_list, uses_expr, uses_sub_expr, uses_operand};

// Asks whether the operand directly stands for the examined table, not whether the table occurs
// somewhere inside it. t.x qualifies, while t.x + 1 or a subquery over t does not, so comparison()
// gives no DEP_JOIN for those.
int oper_used_for_dep(QpOperand *op, WalkContext *ctx) {
    if (op == nullptr || op->kind == QP_SUBEXPR || op->kind == QPC_SUBQUERY) return 0;
    return do_on_operand(op, WALK_USES_TABLE, ctx, 0);
}
