// Walk mode 15: each table whose company number a condition gives is used once per AND list
// and alike in every branch of an OR list.
#include "qp_oper.h"
#include "qp_trace.h"
#include "qpc_walk_modes.h"

namespace {

// Operands may also answer 0 when they have no bearing on the check; compnr_expr turns that into
// kNoUse.
constexpr int kNoUse = 1, kOneUse = 2, kMisused = 3;

const QpcTable *examined(const WalkContext *ctx) { return static_cast<const QpcTable *>(ctx->first); }

int compnr_list(QpExprNode *list, WalkContext *ctx, int a) {
    // The first element's flag decides for the whole list, which must not be empty;
    // do_on_expr_node sees to that.
    const bool is_and = (list->flags & QPN_AND) != 0;
    // For an OR list -1 means that no branch has been seen yet, so the first branch sets what the
    // others must match.
    int result = is_and ? kNoUse : -1;
    for (QpExprNode *n = list; n != nullptr; n = n->next) {
        int r = (n->flags & QPN_LEAF) ? do_on_expr(static_cast<QpExpr *>(n->child), WALK_COMPNR_CHECK, ctx, a)
                                      : do_on_expr_node(static_cast<QpExprNode *>(n->child), WALK_COMPNR_CHECK, ctx, a);
        // Misuse below has already been reported, so it passes up without a second message.
        if (r == kMisused) return kMisused;
        if (is_and) {
            if (r != kOneUse) continue;
            // Results 1, 2, 1 in an AND list give kOneUse, while a second 2 is reported.
            if (result == kOneUse) {
                sql_error("Multiple AND's for %s.%s not allowed", examined(ctx)->name, "_compnr");
                return kMisused;
            }
            result = kOneUse;
        } else if (result == -1) {
            result = r;
        } else if (r != result) {
            // Branches 2, 2 pass as one use; 2, 1 end here, because the company number would be
            // given in only some of the branches.
            sql_error("Incorrect usage of OR for %s.%s", examined(ctx)->name, "_compnr");
            return kMisused;
        }
    }
    return result == -1 ? kNoUse : result;
}

int compnr_expr(QpExpr *expr, WalkContext *ctx, int a) {
    int first = expr->first ? do_on_operand(expr->first, WALK_COMPNR_CHECK, ctx, a) : 0;
    int second = expr->second ? do_on_operand(expr->second, WALK_COMPNR_CHECK, ctx, a) : 0;
    if (first == kMisused || second == kMisused) return kMisused;
    // A condition counts as a single use even when both of its operands name the table.
    return first == kOneUse || second == kOneUse ? kOneUse : kNoUse;
}

int compnr_operand(QpOperand *op, WalkContext *ctx, int a) {
    switch (op->kind) {
        case QPC_COMPNR_TBL:
            // Tables are compared by address, so another table entry with the same name does not
            // count.
            return op->val.table == examined(ctx) ? kOneUse : kNoUse;
        case QPC_SUBQUERY:
        case QPC_SUBQ_VIEW: {
            // A use inside the subquery's WHERE counts for the outer condition that holds the
            // subquery.
            QpExprNode *where = op->val.query->where;
            return where != nullptr ? do_on_expr_node(where, WALK_COMPNR_CHECK, ctx, a) : kNoUse;
        }
        case QPC_COMBINED:
            for (const QpOperandList *e = op->val.list; e != nullptr; e = e->next)
                if (e->operand != nullptr && do_on_operand(e->operand, WALK_COMPNR_CHECK, ctx, a) != 0) return kNoUse;
            return 0;
        default:
            return 0;
    }
}

}  // namespace

const WalkSteps walk_compnr_check_steps = {compnr_list, compnr_expr, nullptr, compnr_operand};

// Walks the whole WHERE tree once for each table marked QTBL_COMPNR_BY_COND, as a walk examines a
// single table. The first misuse ends the check, and compnr_list has reported it by then.
int chk_compnr_usage(const QpcQuery *query) {
    if (query->where == nullptr) return 0;
    for (QpcTable *t = query->tables; t != nullptr; t = t->next) {
        if (!(t->flags & QTBL_COMPNR_BY_COND)) continue;
        WalkContext ctx{t, const_cast<QpcQuery *>(query)};
        if (do_on_expr_node(query->where, WALK_COMPNR_CHECK, &ctx, 0) == kMisused) return -1;
    }
    return 0;
}
