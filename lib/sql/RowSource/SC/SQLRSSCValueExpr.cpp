// The variable and constant questions of value expressions, answered by visitors.
#include "sql/RowSource/SC/SQLRSSCValueExpr.h"

#include "sql/Visitors/SQLExprPropertyVisitors.h"

Bool SQLRSSCValueExpr::IsVariable() {
    SQLIsVariableVisitor visitor;
    AcceptVisit(visitor);
    return visitor.GetResult();
}

Bool SQLRSSCValueExpr::IsConstant() {
    SQLIsConstantVisitor visitor;
    AcceptVisit(visitor);
    return visitor.GetResult();
}
