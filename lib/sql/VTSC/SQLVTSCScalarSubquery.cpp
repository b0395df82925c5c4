// Scalar subquery: ownership and trace.
#include "sql/VTSC/SQLVTSCScalarSubquery.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/VTNode/SQLVTNode.h"

// Wraps an owned query node as a value, one level deeper than the query. The node must not be
// null: construction reads its line and depth, and Log prints through it.
SQLVTSCScalarSubquery::SQLVTSCScalarSubquery(SQLVTNode *q) : query(q) {
    SetLineNumber(q->GetLineNumber());
    SetDepth(q->GetDepth() + 1);
}

SQLVTSCScalarSubquery::~SQLVTSCScalarSubquery() { delete query; }

void SQLVTSCScalarSubquery::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "ScalarSubquery(" << endl << incind;
    query->Log();
    log << decind << ")";
}
