// The query-processor structures and bridge classes the row-source interfaces name; their
// definitions stay with the bridge.
#pragma once

struct QpExprNode;
using _qp_expr_node = QpExprNode;
struct _qp_operand;
struct _qps_query;
class SQLColumnRef2QDBColumnIdMap;
class SQLRSFetchParameters;
