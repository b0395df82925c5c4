// Select lists of classic queries: items, aggregates and the completion of a select list
// after its FROM clause and after its ORDER BY clause.
#pragma once

#include "qpc_tree.h"

// A new item with a saved copy of the name (null stays null).
QpcSelPart *make_select(const char *name, int flags);
// Appends the item to the query's select list with a copy of the INTO variable's name.
void add_select(QpcQuery *query, QpcSelPart *item, const char *into);
// The first item without INTO variable of that kind and aggregate whose name is null or
// equal, else a new item appended.
QpcSelPart *make_unique_select(QpcQuery *query, const char *name, int flags);
// The aggregate record of the table for the column and function (COUNT: the dummy column).
QpcHaving *qpc_grp_column(QpcTable *table, QpcCol *col, int func);
// The column standing for a row of the table: "Refcntu", else "Refcntd", else the first
// column of its first key; null when it has none.
_dd_column *get_dummy_col_for_table(const QpcTable *table);
// Expands and resolves the select list once the tables are known.
void complete_select1(QpcQuery *query);
// The AVG bookkeeping and the table matrix of the top query after ORDER BY.
void complete_select2(QpcQuery *query);
// GROUP BY of a name, and the checks of a grouped query.
void make_groupby(QpcQuery *query, const char *name);
void check_group_ident(QpcQuery *query);
// An aggregate in an expression (name null for COUNT(*)): a QpcHaving operand or null.
QpOperand *having_function(QpcQuery *query, int func, const char *name);
// ORDER BY of a name or a position.
void make_orderby(QpcQuery *query, const char *arg, int desc);
// The all-columns item of a TABLESTAR token ("t.*"), named by the table.
QpcSelPart *make_table_star_select(const char *text);
// A SET assignment of the column to the value.
void add_set_spec(QpcQuery *query, const char *column, QpOperand *value);
