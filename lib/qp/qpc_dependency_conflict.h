// The report of tables that wait for each other through hard dependencies.
#pragma once

#include "qpc_matrix.h"

// Reports one cycle of dependencies of at least the strength among the unplaced tables:
// the first line and each edge through sql_error, the whole text with the query's to the
// log ("SQL cross dependency"); 0. Without memory for the text: the first line alone,
// kfx_errno 501 and -1.
int output_dependency_conflict(const TableMatrix *matrix, int strength);
