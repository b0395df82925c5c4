// Rows of the views that a condition or operand reaches: the next row or value of an
// evaluation view, the next row of a database view from its driver, and the restart of a
// subquery's views. Each answers 0 (a row), 1 (no more rows) or -1 (an error, reported).
#pragma once

struct EvalView;
struct DbView;

int get_next_from_view(EvalView *view);
int get_next_from_driver(DbView *view);
// Puts a subquery's evaluation view back to the start of its rows.
void re_init_subquery_views(EvalView *view);

// Until view evaluation is in place, the three are reached through these hooks (tests
// install stand-ins); an unset hook traces an illegal condition and fails.
struct QpcViewEvalHooks {
    int (*next_from_view)(EvalView *view);
    int (*next_from_driver)(DbView *view);
    void (*re_init_subquery_views)(EvalView *view);
};
extern QpcViewEvalHooks qpc_view_eval_hooks;
