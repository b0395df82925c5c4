// Dumps of the classic query tree on standard error (through qpdump).
#pragma once

#include <cstdio>

#include "qpc_tree.h"

void qpc_dump_sql(const SqlId *id, int indent);
void qpc_dump_query(const QpcQuery *query, int indent);
void qpc_dump_select(const QpcQuery *query, int indent);
// Mode 0 follows the list order, 2 prints one node, 1 the evaluation order.
void dump_list(const QpExprNode *list, const QpExprNode *stop, int mode, int indent);
void final_dump(const QpExpr *condition, int indent);
void dump_operand(const QpOperand *operand, int indent);
void dump_subexpr(const QpcSubexprRec *subexpr, int indent);
// A database view: its driver, tables, sections, columns and sets.
void dump_db_view(const DbView *view, int indent);
// The database views of the handle, the last made first, with their drivers and tables.
void qpc_dump_distr(const SqlId *id);
// "<time stamp>[text] SqlId : ... - QID : ... - Status : ...": the stamp only under trace bit
// 0x20000.
void qpc_top_info(const char *text, const SqlId *id);
// One fetched column: through print_one_col with a DD column, else by DD type from the
// big-endian value; to file, or through qpdump when file is null.
void dump_one_col(const _dd_column *column, const void *value, int dd_type, int length, FILE *file);
// 48 "-", 48 "=" or, for any other character, 48 "*", and a newline.
void dump_line(int c);
// Names of classic aggregate codes, of view functions and of sub-expression operators.
const char *qp_group_func(int code);
const char *dbv_group_func(int code);
const char *get_sub_expr_operator(int code);
