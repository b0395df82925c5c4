// The condition a WITH RETRY query resumes under: the rows after the saved ORDER BY values.
#pragma once

#include "qpc_tree.h"

// Marks the query for retry (and REPEAT LAST ROW when `repeat`), makes one saved value per
// ORDER BY item and the retry condition over them; reports a GROUP BY query.
void generate_retry_expr(QpcQuery *query, int repeat);
// Each saved value of the query's retry record takes the current value of its ORDER BY item
// (traced under the error bit).
void fill_rp_values(QpcQuery *query);
