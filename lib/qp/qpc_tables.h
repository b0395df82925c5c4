// Tables and columns of a classic query: registering FROM entries, column-use records and
// the lookup of column names in a query and its enclosing queries.
#pragma once

#include "qpc_tree.h"

// qpc_table mode bits.
enum QpcTableMode : int {
    QTM_SEARCH = 1,      // search the query's tables
    QTM_ADD = 2,         // add from the data dictionary
    QTM_REPORT = 4,      // report an unknown table
    QTM_FOR_UPDATE = 8,  // read the table FOR UPDATE
};

// The query's table of that name, or a new one from the DD name (mode bits above); null
// when none was found or made.
QpcTable *qpc_table(QpcQuery *query, const char *dd_name, const char *name, int mode, const char *using_var);
// Marks the table FOR UPDATE; the using-variable has no further effect.
void table_for_update(QpcQuery *query, QpcTable *table, const char *using_var);
// The table's use record of the DD column (null: the table itself), created on first use.
QpcCol *qpc_column(QpcTable *table, _dd_column *column);
// The column of a name ("c" or "t.c") in the query, with enclosing set also in the
// queries around it, with add_table set adding an unknown prefix table; null after a report.
QpcCol *_search_col(QpcQuery *query, const char *name, int enclosing, int add_table);
// Steps before the last of that lookup: null without a report when no query has the name
// (*reported is set after a report).
QpcCol *find_col(QpcQuery *query, const char *name, int enclosing, int *reported);
// Fills the operand for a name in an expression: a column (combined columns as QpcCombCol,
// group values inside HAVING) or an enumeration constant; -1 after a report.
int search_col(QpcQuery *query, QpOperand *operand, const char *name);
// The operand of a combined column: its own use record and one per child.
QpOperand *make_comb_col(QpcCol *col);
// The operand of a braced list: a QpcCombCol over the index that its columns match when they
// are columns of one table serving one of its keys, else a QpcCombined.
QpOperand *make_combined(QpOperandList *list);
// Whether the operand came from a braced list (either form make_combined gives).
bool is_braced_list(const QpOperand *op);
// The operand of a name in an expression of the current query, null after a report.
QpOperand *ident_operand(const char *name);
