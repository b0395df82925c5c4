// The steps of one walk mode: what it does with a list, a condition, a sub-expression and
// an operand. A null step is a combination the mode does not handle.
#pragma once

#include "qpc_walk.h"

struct WalkSteps {
    int (*list)(QpExprNode *list, WalkContext *ctx, int a);
    int (*expr)(QpExpr *expr, WalkContext *ctx, int a);
    int (*sub_expr)(QpcSubexprRec *sub, WalkContext *ctx, int a);
    int (*operand)(QpOperand *op, WalkContext *ctx, int a);
};

// Each mode's steps live beside its entry function.
extern const WalkSteps walk_compnr_check_steps;
extern const WalkSteps walk_send_steps;

// The trace of a mode meeting a code it does not handle; the caller contributes 0.
void walk_illegal_combination(const char *file, int line, int mode, int code);
