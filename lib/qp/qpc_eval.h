// Client-side evaluation of the classic query tree: conditions on the current rows, operands
// and arithmetic with folding of constant sub-expressions, HAVING on group rows, averages and
// company-number sets. Errors that a user can cause are reported through sql_error; what the
// parser rules out is traced as an illegal condition.
#pragma once

#include "qpc_tree.h"
#include "rds.h"

// Bytes of a value buffer: a string or a real record an operand needs lives in one. It holds
// the largest column of a view's row, so a column value always fits.
constexpr int QPC_VALUE_BUFFER = RDS_MAX_ROW + 1;

// A value buffer, aligned for the real record it may hold.
struct alignas(8) QpcValueBuffer {
    char bytes[QPC_VALUE_BUFFER];
};

// --- Conditions: 0 holds, 1 does not hold, -1 after a reported error --------------------------
// The condition of a leaf node; a comparison with a null side does not hold.
int evaluate_expr(QpExprNode *node);
// A HAVING list: an AND list gives its first result other than 0, an OR list its first other
// than 1.
int eval_having_expr(QpExprNode *node);
// Evaluates both sides and applies comparison operator oper (1-10, 17, 20-26), the right
// side's order reversed with negate: 1 true, 0 false (also for a null side), -1 on an error.
// Combined operands compare pairwise (see qpc_eval_compare.cpp).
int do_compare(const QpOperand *left, const QpOperand *right, int oper, int negate);
// Orders two evaluated operands: negative, 0 or positive.
int do_compare_part(const QpOperand *left, const QpOperand *right);
// 1 when the evaluated operand equals a row of the one-column set, 0 otherwise. An integer
// against an indexed integer set is found by binary search, anything else by a scan; the
// set's reading position is left alone.
int oper_in_set(RDS *set, const QpOperand *operand);

// --- Operands ---------------------------------------------------------------------------------
// Evaluates operand into **result, which starts as the caller's operand and may be redirected
// to one held elsewhere (a host variable's value, a subquery's result); strings and real
// records go into buffer. 0, -1 on an error, 1 when a subquery view has no further row.
int eval_operand(QpOperand **result, const QpOperand *operand, QpcValueBuffer *buffer);
// Evaluates a sub-expression into *result (a constant one is computed once and then copied);
// 0 or -1.
int reduce_subexpr(QpcSubexprRec *subexpr, QpOperand *result, QpcValueBuffer *buffer);
// Evaluates an operand and makes it a QpLong (null stays null); 0 or -1.
int eval_num(QpOperand *result, const QpOperand *operand);
int is_constant_expr(const QpcSubexprRec *subexpr);
int is_constant_oper(const QpOperand *operand);

// --- Company numbers ----------------------------------------------------------------------------
// A company list is three-digit company numbers separated by ",". 0 when company is listed,
// 1 when not, -1 (reported) for a malformed list.
int compare_compnr(int company, const char *companies);
// Fills *set (opened under Qpc_top when null, constant when keep) with the numbers of the
// company list, unique, and rewinds it; a constant set already there is only rewound. 0 or -1.
int make_compnr_set(RDS **set, const char *companies, int keep);
// Adds, uniquely, every company number the entries' operands give to set; 0 or -1.
int find_all_compnrs_for_table(RDS *set, QpcCompnrEntry *entries);

// --- Group rows and conversions ------------------------------------------------------------------
// Divides the AVG sums of a group row by its count in place: avg_cols are column numbers from
// 1 ended by 0, count_col the number (from 1) of the 4-byte count column. 0 or -1.
int count_avg(RDS *set, const int16_t *avg_cols, int count_col, unsigned char *row);
// A big-endian column value of DD type dd_type and length as an operand of kind (0 the
// natural kind, QP_LONG, QP_DOUBLE or QP_STRING); strings and real records go into buffer, or,
// without one, under Qpc_top. 0 or -1 (reported).
int dbccol_to_operand(const void *value, int dd_type, int length, QpcValueBuffer *buffer, int kind, QpOperand *result);
// A QpLong's value, a QpDouble truncated (NaN and values above the range 2147483647, below it
// -2147483648); another kind is reported and gives -1.
long get_long_from_operand(const QpOperand *operand);
// The value as a real with its digits after the point (6 for a QpLong); another kind is
// reported and gives -1.
double get_double_from_operand(const QpOperand *operand, int *diga);
// 1, -1 or 0 as a is above, below or equal to b, both rounded half away from zero to digits
// decimals (6 when negative); unordered values are equal.
int qp_cmp_double(int digits, double a, double b);
// The arithmetic kind of two operand kinds: a when equal, else QP_DOUBLE.
int select_qptype(int a, int b);
// The view function of a classic aggregate (QSEL_COUNT..QSEL_EXISTS_ITEM) over col (null for
// COUNT(*)); 0 for none, and for SUM or AVG over a column without a numeric type.
int map_qpc_to_dbv_func(int func, const QpcCol *col);
