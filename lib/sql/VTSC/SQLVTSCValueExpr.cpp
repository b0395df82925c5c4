// Helpers shared by the value expressions' traces.
#include "sql/VTSC/SQLVTSCValueExpr.h"

#include "sql/Logger/SQLLogger.h"

void SQLVTSCLogOrNull(const SQLVTSCValueExpr *expr) {
    if (expr)
        expr->Log();
    else
        *SQLLogger::Instance() << "NULL";
}
