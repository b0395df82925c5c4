// The condition walker and its company-number check (mode 15).
#include "qpc_walk.h"

#include "qp_oper.h"
#include "qp_trace.h"

namespace {

constexpr int kNoUse = 1, kOneUse = 2, kMisused = 3;

void illegal_combination(int line, int mode, int code) {
    qpdump(0, "Illegal combination %s:%d: mode %d op %d\n", __FILE__, line, mode, code);
}

const QpcTable *examined(const WalkContext *ctx) { return static_cast<const QpcTable *>(ctx->first); }

// Mode 15 over a list: one use per AND list, the same use in every branch of an OR list.
int compnr_list(const QpExprNode *list, WalkContext *ctx, int a) {
    const bool is_and = (list->flags & QPN_AND) != 0;
    int result = is_and ? kNoUse : -1;
    for (const QpExprNode *n = list; n != nullptr; n = n->next) {
        int r = (n->flags & QPN_LEAF)
                    ? do_on_expr(static_cast<const QpExpr *>(n->child), WALK_COMPNR_CHECK, ctx, a)
                    : do_on_expr_node(static_cast<const QpExprNode *>(n->child), WALK_COMPNR_CHECK, ctx, a);
        if (r == kMisused) return kMisused;
        if (is_and) {
            if (r != kOneUse) continue;
            if (result == kOneUse) {
                sql_error("Multiple AND's for %s.%s not allowed", examined(ctx)->name, "_compnr");
                return kMisused;
            }
            result = kOneUse;
        } else if (result == -1) {
            result = r;
        } else if (r != result) {
            sql_error("Incorrect usage of OR for %s.%s", examined(ctx)->name, "_compnr");
            return kMisused;
        }
    }
    return result == -1 ? kNoUse : result;
}

int compnr_operand(const QpOperand *op, WalkContext *ctx, int a) {
    switch (op->kind) {
        case QPC_COMPNR_TBL:
            return op->val.table == examined(ctx) ? kOneUse : kNoUse;
        case QPC_SUBQUERY:
        case QPC_SUBQ_VIEW: {
            const QpExprNode *where = op->val.query->where;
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

int do_on_expr_node(const QpExprNode *list, int mode, WalkContext *ctx, int a) {
    if (list == nullptr) return 0;
    switch (mode) {
        case WALK_COMPNR_CHECK:
            return compnr_list(list, ctx, a);
        default:
            illegal_combination(__LINE__, mode, 0);
            return 0;
    }
}

int do_on_expr(const QpExpr *expr, int mode, WalkContext *ctx, int a) {
    switch (mode) {
        case WALK_COMPNR_CHECK: {
            int first = expr->first ? do_on_operand(expr->first, mode, ctx, a) : 0;
            int second = expr->second ? do_on_operand(expr->second, mode, ctx, a) : 0;
            if (first == kMisused || second == kMisused) return kMisused;
            return first == kOneUse || second == kOneUse ? kOneUse : kNoUse;
        }
        default:
            illegal_combination(__LINE__, mode, expr->oper);
            return 0;
    }
}

int do_on_operand(const QpOperand *op, int mode, WalkContext *ctx, int a) {
    switch (mode) {
        case WALK_COMPNR_CHECK:
            return compnr_operand(op, ctx, a);
        default:
            illegal_combination(__LINE__, mode, op->kind);
            return 0;
    }
}

int chk_compnr_usage(const QpcQuery *query) {
    if (query->where == nullptr) return 0;
    for (QpcTable *t = query->tables; t != nullptr; t = t->next) {
        if (!(t->flags & QTBL_COMPNR_BY_COND)) continue;
        WalkContext ctx{t, const_cast<QpcQuery *>(query)};
        if (do_on_expr_node(query->where, WALK_COMPNR_CHECK, &ctx, 0) == kMisused) return -1;
    }
    return 0;
}
