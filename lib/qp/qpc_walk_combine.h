// How the view-building walk modes combine the parts of a list, condition, sub-expression or
// operand chain: every part must pass, any part passes, or each part is visited (a failure,
// -1, ends the visit). An absent operand passes and is not visited.
#pragma once

#include <initializer_list>

#include "qp_oper.h"
#include "qpc_walk.h"

// One element of a list: its condition, or its nested list.
inline int walk_element(QpExprNode *element, int mode, WalkContext *ctx, int a) {
    if (element->flags & QPN_LEAF) return do_on_expr(static_cast<QpExpr *>(element->child), mode, ctx, a);
    return do_on_expr_node(static_cast<QpExprNode *>(element->child), mode, ctx, a);
}

enum WalkCombine { WALK_ALL, WALK_ANY, WALK_EACH };

// Folds one part's result into the running one; true when the walk can stop.
inline bool walk_fold(WalkCombine how, int r, int &result) {
    switch (how) {
        case WALK_ALL:
            if (r == 0) result = 0;
            return r == 0;
        case WALK_ANY:
            if (r != 0) result = 1;
            return r != 0;
        case WALK_EACH:
            if (r < 0) result = -1;
            return r < 0;
    }
    return false;
}

inline int walk_start(WalkCombine how) { return how == WALK_ANY ? 0 : how == WALK_ALL ? 1 : 0; }

template <int Mode, WalkCombine How>
int walk_list(QpExprNode *list, WalkContext *ctx, int a) {
    int result = walk_start(How);
    for (QpExprNode *n = list; n != nullptr; n = n->next) {
        if (walk_fold(How, walk_element(n, Mode, ctx, a), result)) break;
    }
    return result;
}

template <int Mode, WalkCombine How>
int walk_operands(std::initializer_list<QpOperand *> operands, WalkContext *ctx, int a) {
    int result = walk_start(How);
    for (QpOperand *op : operands)
        if (op != nullptr && walk_fold(How, do_on_operand(op, Mode, ctx, a), result)) break;
    return result;
}

template <int Mode, WalkCombine How>
int walk_expr(QpExpr *expr, WalkContext *ctx, int a) {
    return walk_operands<Mode, How>({expr->first, expr->second}, ctx, a);
}

template <int Mode, WalkCombine How>
int walk_sub_expr(QpcSubexprRec *sub, WalkContext *ctx, int a) {
    return walk_operands<Mode, How>({sub->first, sub->second, sub->second_index, sub->size}, ctx, a);
}

template <int Mode, WalkCombine How>
int walk_operand_list(const QpOperandList *list, WalkContext *ctx, int a) {
    int result = walk_start(How);
    for (; list != nullptr; list = list->next)
        if (list->operand != nullptr && walk_fold(How, do_on_operand(list->operand, Mode, ctx, a), result)) break;
    return result;
}

// The children of a combined column, or the elements of a value list; 0 for other kinds.
template <int Mode, WalkCombine How>
int walk_combined(QpOperand *op, WalkContext *ctx, int a) {
    if (op->kind == QPC_COMB_COL) return walk_operand_list<Mode, How>(op->val.comb_col->children, ctx, a);
    return walk_operand_list<Mode, How>(op->val.list, ctx, a);
}

// Operands that only hold other operands: a company-number operation, a combined column, a
// value list, a sub-expression. For those kinds *result gets the walk of what they hold and
// the answer is true.
template <int Mode, WalkCombine How>
bool walk_holder(QpOperand *op, WalkContext *ctx, int a, int *result) {
    switch (op->kind) {
        case QP_COMPNR_OPER:
            *result = op->val.compnr->operand != nullptr ? do_on_operand(op->val.compnr->operand, Mode, ctx, a)
                                                         : walk_start(How);
            return true;
        case QPC_COMB_COL:
        case QPC_COMBINED:
            *result = walk_combined<Mode, How>(op, ctx, a);
            return true;
        case QP_SUBEXPR:
            *result = do_on_sub_expr(op->val.subexpr, Mode, ctx, a);
            return true;
        default:
            return false;
    }
}

// Values that name no table: constants, sets and host variables.
inline bool names_no_table(int kind) {
    return kind == QP_STRING || kind == QP_LONG || kind == QP_DOUBLE || kind == QP_SET || kind == QP_NULL_VALUE ||
           kind == QP_ENUM || kind == QPC_HOSTVAR;
}
