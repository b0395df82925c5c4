// What the subquery conditions and the scalar subquery share: running the subquery with a
// Break on every exit, visiting it one level down, and asking whether it reads the current
// or an outer row.
#pragma once

#include "sql/RowSource/SQLRowSource.h"
#include "sql/Visitors/SQLExprPropertyVisitors.h"

// Executes the subquery, runs body and breaks the subquery however body ends.
template <class F>
auto RunSubquery(SQLRowSource *subquery, F body) {
    try {
        subquery->Exec();
        auto answer = body();
        subquery->Break();
        return answer;
    } catch (...) {
        subquery->Break();
        throw;
    }
}

// Visits the subquery's rows one level deeper and drops its root from the scope again.
inline void VisitSubquery(SQLVisitor &visitor, SQLRowSource *subquery) {
    visitor.IncLevel();
    subquery->AcceptVisit(visitor);
    visitor.DecLevel();
    visitor.Scope().PopRowSource();
}

// True when the subquery reads a column of the row it is evaluated for (or an outer one),
// or holds a fetch that does.
inline Bool SubqueryIsVariable(SQLRowSource *subquery) {
    SQLIsVariableVisitor visitor;
    VisitSubquery(visitor, subquery);
    return visitor.GetResult();
}
