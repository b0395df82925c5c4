// Pieces of the query dumps that the view dumps print as well.
#pragma once

#include "qpc_tree.h"

void dump_col(const QpcCol *col, int indent);
// "Host var: '%s' = " and the value, or "(NIL)".
void dump_hostvar(const QpcHostvar *v, int indent);
void dump_table_line(const QpcTable *t, int indent);
void dump_order_item(const QpcOrderBy *o, int indent);
void dump_group_item(const QpcGroupBy *g, int indent);
