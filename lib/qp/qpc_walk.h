// The walker over classic condition trees that the optimiser's steps share: one entry per
// level (list, condition, operand), the step chosen by its walk mode.
#pragma once

#include "qpc_tree.h"

enum WalkMode : int {
    WALK_COMPNR_CHECK = 15,
};

// What a walk examines: its meaning depends on the mode (mode 15: the table).
struct WalkContext {
    void *first;
    void *second;
};

int do_on_expr_node(const QpExprNode *list, int mode, WalkContext *ctx, int a);
int do_on_expr(const QpExpr *expr, int mode, WalkContext *ctx, int a);
int do_on_operand(const QpOperand *op, int mode, WalkContext *ctx, int a);

// After a select is read: each table whose company number a company-number condition gives
// is used at most once per AND list and alike in every branch of an OR list; 0, or -1 after
// a report.
int chk_compnr_usage(const QpcQuery *query);
