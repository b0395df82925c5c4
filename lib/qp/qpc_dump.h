// Dumps of the classic query tree on standard error (through qpdump).
#pragma once

#include "qpc_tree.h"

void qpc_dump_sql(const SqlId *id, int indent);
void qpc_dump_query(const QpcQuery *query, int indent);
void qpc_dump_select(const QpcQuery *query, int indent);
// Mode 0 follows the list order, 2 prints one node, 1 the evaluation order.
void dump_list(const QpExprNode *list, const QpExprNode *stop, int mode, int indent);
void final_dump(const QpExpr *condition, int indent);
void dump_operand(const QpOperand *operand, int indent);
void dump_subexpr(const QpcSubexprRec *subexpr, int indent);
// Names of classic aggregate codes and of sub-expression operators.
const char *qp_group_func(int code);
const char *get_sub_expr_operator(int code);
