// Descriptor lookup of column references.
#include "sql/Visitors/SQLRSLookupColDescsVisitor.h"

#include "sql/RowSource/SC/SQLRSSCColumnRef.h"

void SQLRSLookupColDescsVisitor::VisitSQLRSSCColumnRef(SQLRSSCColumnRef *ref) { ref->AcceptLookupColDescsVisit(this); }
