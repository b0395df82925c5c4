// Descriptor lookup of column references.
#include "sql/Visitors/SQLRSLookupColDescsVisitor.h"

#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SQLRSCloner.h"

// A column reference is handed the visitor itself to look up its descriptor, and a cloner passes
// the visitor on to its child, which the empty base visit would leave out.
void SQLRSLookupColDescsVisitor::VisitSQLRSSCColumnRef(SQLRSSCColumnRef *ref) { ref->AcceptLookupColDescsVisit(this); }

void SQLRSLookupColDescsVisitor::VisitSQLRSCloner(SQLRSCloner *cloner) { cloner->AcceptVisitOnChild(*this); }
