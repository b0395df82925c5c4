// msqlib's fetch for its query processor (qp=yes): the _qps_query of its table takes the
// optimiser's filters, inner equi-joins with another such fetch and the sub-queries of
// other fetches through the engine's bridge (createQPexprnode, createQPsubquery), and each
// execution binds the recorded binds and runs the query rendered as one SQLite SELECT.
#pragma once

class SQLIndexHints;
class SQLRSFetch;
struct _qp_operand;

namespace msqlite {
class Driver;
}

namespace msqlib {

// The query-processor fetch of a table whose columns all have a rendering; null otherwise.
SQLRSFetch *CreateQPFetch(msqlite::Driver &driver, const char *table, int company, const SQLIndexHints *hints);

// The library's dbs_supports_operator: 0 exactly for what the renderer renders.
int QPSupportsOperator(int op, _qp_operand *left, _qp_operand *right);

}  // namespace msqlib
