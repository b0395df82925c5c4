// The classic optimiser's second half: the query is cut into database views, each the piece
// of one query level that one driver runs, and one evaluation view per query holds what the
// client still evaluates. Built on the first execution; later executions only check that
// every table still has its driver.
#pragma once

#include "qpc_views.h"
#include "qpc_walk.h"

// Kinds of tables_for_view.
enum QpcViewKind : int {
    QPC_VIEW_SUBQUERY = 1,
    QPC_VIEW_IN_SUBQUERY = 2,
    QPC_VIEW_TOP = 4,
};

// -1 on failure, 1 when the views built before are still valid, 0 when views were built
// (the caller then binds the select items, bind_select_parts).
int build_db_views(SqlId *id);
// Builds the views of the query (kind QPC_VIEW_*); 0, or -1 on failure.
int tables_for_view(QpcQuery *query, int kind);
// The table without view, of the query or a query nested in it, that is read next (its
// order number at least level); null when every table has a view.
QpcTable *get_next_driver(int level, QpcQuery *query);
// Takes the tables of the driver for the view being built, from the level on, into tables
// (null-terminated, room for every table of the handle); a top-level condition of the query
// whose subquery cannot run on the driver is handed back in *condition. The number taken.
int tables_for_driver(DriverEntry *driver, int level, QpcTable **tables, QpcQuery *query, QpExprNode **condition);

// Conditions of a query level: the top-level elements the optimiser works on.
// Copies to the evaluation view every unassigned condition whose tables all have views.
int expr_without_tables(QpcQuery *query, EvalView *eval);
// The unassigned conditions that can run in the view being built (tables in it or in
// earlier views, at least one in it), marked assigned, into out (null-terminated); their count.
int expr_per_view(QpcQuery *query, QpExprNode **out);
// 1 when no table taken for the view belongs to the query itself.
int subquery_special(QpcQuery *query, QpcTable *const *tables);
// Gives the subquery of the operand views of its own (oper: the condition's operator). With
// a destination list a QpcSubQueryExpr condition over it is appended there; without, the
// operand becomes a QpcSubqView. 0 or -1.
int make_subquery(QpOperand *operand, int oper, EvalView *destination);
// Walk mode 10 over a condition: make_subquery for each subquery met; 0 or -1.
int make_subq_in_expr(QpExprNode *condition, EvalView *destination);
// 1 when the condition can run on the driver as a whole.
int chk_subquery_tables(QpExprNode *condition, DriverEntry *driver);
// 1 when other is query or nested in it.
int is_subquery(const QpcQuery *query, const QpcQuery *other);
// 1 when the query or an enclosing one already has a database view.
int depending_db_view(const QpcQuery *query);
// The top-level condition of the query that contains the subquery, or null.
QpExprNode *condition_with_subquery(QpcQuery *query, QpcQuery *subquery);

// Column lists of a view being built are in qpc_view_build.h.

// ORDER BY and GROUP BY placement, decided at the query's first database view.
int orderby_in_view(QpcQuery *query, DbView *view, int grouped);
int groupby_in_view(QpcQuery *query, DbView *view);
// Finishes the query's evaluation view; single: an AS PREPARED SET top query with exactly one
// database view in the handle. 0 or -1.
int make_top_view(QpcQuery *query, int ordered, int grouped, int single, int kind);
// Types a client-grouped result column from its aggregate (QpcHaving function).
void define_out_col(QpcOutCol *col, int kind);

// Binds every resolved select item to the output column it reads; 0.
int bind_select_parts(SqlId *id);
// The output column of that column-use record and DB-view function among count columns, or null.
QpcOutCol *get_outcol_in_view(QpcOutCol *cols, int count, const QpcCol *col, int func);
// The database-view output column that a select item of the query reads, or null.
QpcOutCol *get_out_col(QpcQuery *query, QpcSelPart *item);
// The same within one view.
QpcOutCol *get_out_col_from_db_view(DbView *view, QpcSelPart *item);
// The evaluation-view result column of a select item, or null.
QpcOutCol *get_outcol(EvalView *eval, QpcSelPart *item);
// The DB-view function a select item carries in a view that groups.
int select_item_dbv_func(const QpcSelPart *item);

// Sends the buffered updates of the view's driver session before the query runs, attaching
// the view first; 0, or -1 when the driver cannot be attached or the flush fails.
int force_flushing(DbView *view);
// Closes every attachment of the detached driver session; 0.
int tolvani_qpc_on_detach_session(_kfx_session *session);
