// Column usage of column references.
#include "sql/Visitors/SQLSimplifyTreeVisitor.h"

#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCScalarSubquery.h"
#include "sql/RowSource/SC/SQLRSSCSubqueryPredicates.h"

void SQLSimplifyTreeVisitor::VisitSQLRSSCColumnRef(SQLRSSCColumnRef *ref) {
    if (ref->GetLevel() + level != 0) return;
    SQLRSSimplifyInfo::ColumnUsage u;
    u.usedLangs = langs;
    AddColumnUsage(ref->GetColumnId(), u);
}

void SQLSimplifyTreeVisitor::VisitSQLRSSCScalarSubquery(SQLRSSCScalarSubquery *e) { e->SimplifyTree(); }

void SQLSimplifyTreeVisitor::VisitSQLRSSCInSubquery(SQLRSSCInSubquery *c) { c->SimplifyTree(); }

void SQLSimplifyTreeVisitor::VisitSQLRSSCExists(SQLRSSCExists *c) { c->SimplifyTree(); }
