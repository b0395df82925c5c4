// The steps of view evaluation shared by its files: the evaluation stack, the copies of
// database-view rows into the evaluation view and the finishing of grouped results.
#pragma once

#include <cstdint>

struct EvalView;
struct DbView;
struct QpExprNode;
struct QpcOutCol;
struct RDS;

// Walks the condition list to the next result row: 0 a row, 1 no more, -1 an error.
int get_next_result(EvalView *view);
int intern_fetch(EvalView *view);
// Pushes node and, for a list, its first children down to a leaf: 1 when that made a result
// row, 0 otherwise, -1 on an error.
int push_next(EvalView *view, QpExprNode *node);
int qp_push(EvalView *view, QpExprNode *node);
// The deepest path through the list.
int calculate_stack_size(const QpExprNode *node);
// Backtracks to the next element that can give another binding: 1 when that made a result
// row, 0 otherwise, -1 on an error.
int try_other(EvalView *view);
// Unwinds after a result row to the element that gives the next one; 1 when none is left.
int fts_update_stack(EvalView *view);
// Climbs after a chain that ends without EndQ: 1 a result row, 0 going on, -1 an error.
int ran_update_stack(EvalView *view);

// The current rows of the database views into the evaluation view's row buffer.
void map_view_to_view(EvalView *view);
// The current values of the view's sources into row, a row of set, with their states.
void qpc_to_rds_format(EvalView *view, RDS *set, unsigned char *row);
// Counts over no rows, averages, HAVING and the client's sort of a grouped result; 0 or -1
// (or HAVING's other non-zero result).
int final_view_result(EvalView *view);
// Each output column's value state from its result-set column's state.
void fill_outcol_flags(QpcOutCol *cols, int count, const RDS *set);
void dump_inview_extra(const DbView *view);

// "Illegal condition" of the view evaluation at line.
void view_illegal_condition(int line);
