// Condition lists of the classic tree: elements, connectors, levelling and the clause checks.
#pragma once

#include "qpc_tree.h"

// A zero-filled element with the next node number; null when memory is refused.
QpExprNode *get_new_expr_node(MalId id);
// A leaf element (flags 9) holding the expression.
QpExprNode *make_leaf(QpExpr *expr);
// A leaf holding a new condition of the two operands under the operator.
QpExprNode *make_condition(QpOperand *first, int oper, QpOperand *second);
// Gives a list the connector (QPN_AND or QPN_OR), nesting a longer list that lacks it.
QpExprNode *merge_level(QpExprNode *list, int connector);
// Levels both lists with the connector and appends a behind b; the result is b, null
// when either is null.
QpExprNode *merge_list(QpExprNode *a, QpExprNode *b, int connector);
// Wraps a list that starts with an OR element in a new AND element.
QpExprNode *make_AND_level(QpExprNode *list);
// 1 when the operand kind, respectively the operator, may stand in the handle's clause.
int operand_allowed(const QpOperand *operand);
int operator_allowed(int oper);
