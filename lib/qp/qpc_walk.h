// The walker over classic condition trees that the optimiser's steps share: one entry per
// level (list, condition, sub-expression, operand), the step chosen by its walk mode.
#pragma once

#include "qpc_tree.h"

enum WalkMode : int {
    WALK_COST = 1,
    WALK_DEPENDENCY = 2,
    WALK_USES_TABLE = 3,
    WALK_VIEW_INPUTS = 4,
    WALK_VIEW_OUTPUTS = 5,
    WALK_ASSIGNABLE = 6,
    WALK_SEND = 7,
    WALK_CONTAINS_SUBQUERY = 8,
    WALK_ON_DRIVER = 9,
    WALK_SUBQUERY_VIEWS = 10,
    WALK_CLEANUP = 13,
    WALK_COMPNR_CHECK = 15,
};

// What a walk examines: its meaning depends on the mode (usually the table examined and the
// query walked, or the view and the output stream).
struct WalkContext {
    void *first;
    void *second;
};

int do_on_expr_node(QpExprNode *list, int mode, WalkContext *ctx, int a);
int do_on_expr(QpExpr *expr, int mode, WalkContext *ctx, int a);
int do_on_sub_expr(QpcSubexprRec *sub, int mode, WalkContext *ctx, int a);
int do_on_operand(QpOperand *op, int mode, WalkContext *ctx, int a);

// After a select is read: each table whose company number a company-number condition gives
// is used at most once per AND list and alike in every branch of an OR list; 0, or -1 after
// a report.
int chk_compnr_usage(const QpcQuery *query);
