// Variable, constant, parameter and null-generator visits.
#include "sql/Visitors/SQLExprPropertyVisitors.h"

#include "sql/RowSource/SC/SQLRSSCCase.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCParameterRef.h"
#include "sql/RowSource/SC/SQLRSSCScalarSubquery.h"
#include "sql/RowSource/SC/SQLRSSCStringOperators.h"
#include "sql/RowSource/SQLRSCloner.h"
#include "sql/RowSource/SQLRSFetch.h"

// Visits either move a flag one way or append to a list, so a finding lasts to the end of the
// walk. Column references are judged by their own level plus the walk's depth; fetches are asked
// with that depth or handed the list to fill. The null-generator list holds pointers to the
// visited nodes, so the expression must live as long as the list is read.
void SQLIsVariableVisitor::VisitSQLRSSCColumnRef(SQLRSSCColumnRef *ref) {
    if (ref->GetLevel() + level <= 0) result = true;
}

void SQLIsVariableVisitor::VisitSQLRSFetch(SQLRSFetch *fetch) {
    if (fetch->IsVariable(level)) result = true;
}

// A reference at level -1 met one subquery down gives -1 + 1 = 0, a column of the walk's starting
// level, so the answer turns false. At level 0 in the same place the sum is 1, a column inside the
// visited tree, and the answer stands.
void SQLIsConstantVisitor::VisitSQLRSSCColumnRef(SQLRSSCColumnRef *ref) {
    if (ref->GetLevel() + level <= 0) result = false;
}

void SQLIsConstantVisitor::VisitSQLRSFetch(SQLRSFetch *fetch) {
    if (!fetch->IsConstant(level)) result = false;
}

void SQLGetParametersVisitor::VisitSQLRSSCParameterRef(SQLRSSCParameterRef *ref) {
    parameters.Append(ref->GetParameter());
}

void SQLGetParametersVisitor::VisitSQLRSFetch(SQLRSFetch *fetch) { fetch->GetParameters(&parameters); }

void SQLGetNullGeneratorsVisitor::VisitSQLRSSCParameterRef(SQLRSSCParameterRef *ref) { generators.Append(ref); }

void SQLGetNullGeneratorsVisitor::VisitSQLRSSCColumnRef(SQLRSSCColumnRef *ref) {
    // A column of depth 3, for example, is passed over here; an indexing expression is recorded by
    // its own visit.
    if (ref->GetColumnDescriptor().depth == 1) generators.Append(ref);
}

void SQLGetNullGeneratorsVisitor::VisitSQLRSSCIndexing(SQLRSSCIndexing *e) { generators.Append(e); }

void SQLGetNullGeneratorsVisitor::VisitSQLRSSCScalarSubquery(SQLRSSCScalarSubquery *e) { generators.Append(e); }

void SQLGetNullGeneratorsVisitor::VisitSQLRSSCCase(SQLRSSCCase *e) { generators.Append(e); }

// The base visit for a cloner is empty, so this call is what sends the same visitor, with its
// level and result, into the child.
void SQLIsVariableVisitor::VisitSQLRSCloner(SQLRSCloner *cloner) { cloner->AcceptVisitOnChild(*this); }
