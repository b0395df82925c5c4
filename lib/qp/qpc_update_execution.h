// What an UPDATE or DELETE needs before its driver runs it: the SET values checked against
// their columns, and the one database view that carries the statement.
#pragma once

#include "qpc_tree.h"

// With data-dictionary checks on for the user, writes each SET value (a host variable's
// current value in its place) into a scratch row and has the dictionary check it; a value
// out of range fails with error 205. 0, or -1.
int check_update_columns(SqlId *id);

// The database view of the handle's UPDATE or DELETE: every table of every query in query
// order, the SET list, the top-level WHERE conditions and every host variable; entered
// first in the handle's view list. Null when memory is refused.
DbView *make_update_view(SqlId *id);
