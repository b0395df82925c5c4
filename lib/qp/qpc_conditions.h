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
// An AND level over the element. In place, a new element takes over the element and the
// rest of its list, and the element becomes the AND element holding it, so that pointers
// to the element now reach the level; otherwise a new AND element holds the element.
// Null when memory is refused.
QpExprNode *make_AND_level(QpExprNode *element, int in_place);
// A leaf whose condition ends an evaluation (EndQ), under the current handle's evaluation
// id; null when memory is refused.
QpExprNode *make_ENDQ_expr(void);
// Sets the next-to-evaluate links of the list: in an AND list a leaf goes on with the next
// element (the last with the continuation), in an OR list every leaf with the continuation;
// nested lists are completed the same way. Stops at the continuation element.
void complete_tree(QpExprNode *list, QpExprNode *continuation);
// 1 when the operand kind, respectively the operator, may stand in the handle's clause.
int operand_allowed(const QpOperand *operand);
int operator_allowed(int oper);
