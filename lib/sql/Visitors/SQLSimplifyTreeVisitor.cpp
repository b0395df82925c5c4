// Column usage of column references.
#include "sql/Visitors/SQLSimplifyTreeVisitor.h"

#include "sql/RowSource/SC/SQLRSSCColumnRef.h"

void SQLSimplifyTreeVisitor::VisitSQLRSSCColumnRef(SQLRSSCColumnRef *ref) {
    if (ref->GetLevel() + level != 0) return;
    SQLRSSimplifyInfo::ColumnUsage u;
    u.usedLangs = langs;
    AddColumnUsage(ref->GetColumnId(), u);
}
