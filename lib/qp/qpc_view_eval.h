// Rows of a classic query's views: the evaluation view's condition list runs as a nested loop
// with backtracking over the database views' rows, and views the client sorts, groups or
// evaluates first collect their rows into a result set. The row functions answer 0 (a row),
// 1 (no more rows) or -1 (an error, reported).
#pragma once

struct EvalView;
struct DbView;
struct SqlId;

// A zero-filled evaluation view in state 1 under the handle's evaluation id, put first in
// *list; null when memory runs out.
EvalView *get_new_view(EvalView **list);
void qp_init_view(EvalView *view);

// The next row of the handle's top query for the fetch: in the database views' row buffers
// for a streamed query, else in the evaluation view's row buffer.
int get_next_for_fetch(SqlId *id);
// The next row or value of an evaluation view (a subquery's in its result operand).
int get_next_from_view(EvalView *view);
// The next row of a database view from its driver into the view's row buffer.
int get_next_from_driver(DbView *view);

// Puts a subquery's evaluation view back to the start of its rows.
void re_init_subquery_views(EvalView *view);
// Lets correlated subqueries of the handle be evaluated again.
void re_init_subqueries(SqlId *id);
// Empties the view's evaluation stack.
void qp_clean_stack(EvalView *view);
