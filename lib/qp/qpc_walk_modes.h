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
extern const WalkSteps walk_cost_steps;
extern const WalkSteps walk_dependency_steps;
extern const WalkSteps walk_uses_table_steps;
extern const WalkSteps walk_cleanup_steps;
extern const WalkSteps walk_send_steps;
extern const WalkSteps walk_view_inputs_steps;
extern const WalkSteps walk_view_outputs_steps;
extern const WalkSteps walk_assignable_steps;
extern const WalkSteps walk_contains_subquery_steps;
extern const WalkSteps walk_on_driver_steps;
extern const WalkSteps walk_subquery_views_steps;

// One element of a condition list: its condition, or its nested list.
int walk_element(QpExprNode *n, int mode, WalkContext *ctx, int a);

// The trace of a mode meeting a code it does not handle; the caller contributes 0.
void walk_illegal_combination(const char *file, int line, int mode, int code);
// An operand the mode does not handle: traced as an illegal combination, or as an unexpected
// type when its kind is no operand kind at all; returns 0, what the caller contributes.
int walk_unhandled_operand(const char *file, int line, int mode, const QpOperand *op);

// Comparisons a key can serve (=, the orderings, BETWEEN, INRANGE), and the predicates no key
// serves (<>, LIKE, IN and the negations).
bool walk_key_comparison(int oper);
bool walk_scan_predicate(int oper);
// Operands that stand for a value of their own: constants, sets, host variables, enumerations.
bool walk_value_operand(int kind);
