// The classic optimiser's first half: the cost of a table, the dependencies between tables
// and the order in which they are read, and the clean-up before views are built again.
#pragma once

#include "qpc_matrix.h"
#include "qpc_walk.h"

// Table flags of the optimiser.
enum QpcTableOptimiserFlags : int32_t {
    QTBL_PLACED = 0x04,
    QTBL_IN_EARLIER_VIEW = 0x200,
    QTBL_IN_CURRENT_VIEW = 0x400,
};

// Cost classes of a table, lower is better.
enum QpcTableCost : int {
    COST_FREE = 0,
    COST_OWN_COMPNR = 1,
    COST_REF_TABLE = 2,
    COST_UNIQUE_KEY = 3,
    COST_KEY = 4,
    COST_KEY_PREFIX = 5,
    COST_SCAN = 6,
    COST_UNRESTRICTED = 8,
};

// The condition list the optimiser works on for a query: the top query's retry condition
// while its handle executes from a retry point, else the WHERE list.
QpExprNode *optimiser_conditions(const QpcQuery *query);

// The cost class of the table under its query's conditions, kept in the table; -1 after a
// reported misuse of a company number. top is the query whose tables are costed.
int calc_table_cost(QpcQuery *top, QpcTable *table);
// The cost of searching by the column: its best key, found once and kept in the record.
int qpc_cost_of_column(QpcCol *col);

// Records in the current handle's matrix what the table must wait for: the fixed order of
// an ORDERED top query and what its conditions tie it to; 0, or -1 after a report.
int calc_table_dependency(QpcQuery *top, QpcTable *table);
// Nonzero when the operand refers to the context's table; arithmetic and subqueries count
// as not.
int oper_used_for_dep(QpOperand *op, WalkContext *ctx);

// Gives every table of the matrix its level (order number 1, 2, ...): tables free of
// dependencies share a level, cheapest first; then the cheapest table that waits only for
// a join or the fixed order goes alone. 0; -1 with kfx_errno 215 when no table can be taken
// and 301 (with the cycle reported) when the remaining tables wait for each other. An
// ordered matrix stays as it is; after a failure the ordering starts afresh.
int reorder_tables(QpcQuery *query, TableMatrix *matrix);

// Clears the view marks of the list's elements and drops the views of its subqueries, so
// that views can be built again.
int cleanup_tree(QpExprNode *list);
// The query's tables lose their placement and view marks.
void re_init_tables(QpcQuery *query);
