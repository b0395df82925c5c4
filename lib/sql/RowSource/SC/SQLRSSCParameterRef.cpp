// Parameter references: evaluation, descriptor and trace.
#include "sql/RowSource/SC/SQLRSSCParameterRef.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/Visitors/SQLVisitor.h"

// Reads a parameter's bound value into the reference's own store at each evaluation, and describes
// and traces it through the parameter. A reference has no operands, so a visit is a single call.
void SQLRSSCParameterRef::AcceptVisit(SQLVisitor &visitor) { visitor.VisitSQLRSSCParameterRef(this); }

SQLColumnDescriptor SQLRSSCParameterRef::GetColumnDescriptor() const {
    // Type, length and dimension follow the parameter; only STRING gets the multibyte flag.
    return SQLColumnDescriptor("", parameter->GetType(), parameter->GetLength(), parameter->GetType() == JSQL_STRING,
                               SQL_VARIANCE_EXEC_FIXED, TV_TRUE, parameter->GetDimension());
}

void SQLRSSCParameterRef::Evaluate() { parameter->CopyIntoVS(&result); }

void SQLRSSCParameterRef::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "ParameterRef(" << incind << endl;
    parameter->Log();
    log << decind << endl << ")";
}

void SQLRSSCCompnrParameterRef::Log() const {
    *SQLLogger::Instance() << "Compnr";
    // The prefix joins the base trace to read "CompnrParameterRef(".
    SQLRSSCParameterRef::Log();
}
