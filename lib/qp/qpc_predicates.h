// Predicates and constants the classic grammar builds beyond plain comparisons: LIKE,
// ALIKE, ranges, IN sets, subqueries, dates and time stamps.
#pragma once

#include "qp_lex.h"
#include "qpc_tree.h"

// The code under the negation flag and a written NOT: the negated code when exactly one holds.
int negatable_code(int code, int negated_code, int written_not);
// LIKE: the pattern anchored with "^" and "$"; refused in UPDATE and DELETE.
QpExprNode *make_like(QpOperand *first, int written_not, const char *pattern);
// ALIKE with an optional escape string (null when absent).
QpExprNode *make_alike(QpOperand *first, int written_not, const char *pattern, const char *escape);
// BETWEEN (inrange 0) or INRANGE (1) of two bounds.
QpExprNode *make_range(QpOperand *first, int written_not, int inrange, QpOperand *low, QpOperand *high);
// The IN condition of an operand; its elements are added by add_in_const_set.
QpExprNode *make_in(QpOperand *first, int written_not);
void add_in_const_set(QpExprNode *in, const QpToken *element);
// A subquery operand checked for the operator of its condition.
void subquery_result(QpcQuery *subquery, int oper);
QpExprNode *make_exists(QpcQuery *subquery);
// Starts a subquery and ends it: the operand of the finished subquery.
void begin_subquery(void);
QpOperand *end_subquery(void);
// Checks and company-number recognition of a comparison or range leaf.
void comparison_predicate(QpExprNode *leaf);
// A condition on a _compnr column becomes a company-number condition of its table.
void check_compnr_expr(QpExprNode *leaf);
// The company-number operation of the operand, entered in the table's set.
QpOperand *make_compnr_oper(QpcTable *table, QpOperand *operand, QpExprNode *condition);
// Day numbers and time stamps: QpLong operands, null after a report.
QpOperand *make_date_today(void);
QpOperand *make_date_to_num(const char *y, const char *m, const char *d, int with_labels);
QpOperand *make_date_string(const char *text);
QpOperand *make_timestamp(const char *text);
