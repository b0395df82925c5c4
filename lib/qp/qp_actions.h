// Semantic actions of the classic grammar that build conditions and expressions.
#pragma once

#include "qpc_tree.h"

// The comparison code, inverted while the negation flag is set.
int comparison_code(int code);
// A leaf holding the comparison after the clause checks of both operands and the operator.
QpExprNode *make_comparison(QpOperand *first, int oper, QpOperand *second);
// The list of a NOT condition: a single leaf gets the AND connector.
QpExprNode *negated_condition(QpExprNode *list);
// The indexes of an operand (second index and size may be null).
QpcSubexprRec *make_index(QpOperand *first_index, QpOperand *second_index, QpOperand *size);
// The operand itself without indexes, else an indexing sub-expression typed by its rules.
QpOperand *make_indexing(QpOperand *operand, QpcSubexprRec *index);
// The operand in front of the list.
QpOperandList *prepend_operand(QpOperand *operand, QpOperandList *list);
