// Pass-through functions: carried for the driver, refused by the engine.
#include "sql/RowSource/SC/SQLRSSCPTFunc.h"

#include "sql/Exception/SQLException.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/RowSource/SC/SQLRSSCOperandArray.h"
#include "sql/RowSource/SC/SQLRSSCSearchCond.h"
#include "sql/Visitors/SQLVisitor.h"

// Carries a named function call and its argument list through planning, though evaluating it
// always throws. Costing, visiting, column collection, optimizing, resetting and cloning all walk
// the arguments, which the node owns and gives up here. ForEachExpr moves the list's own cursor,
// so a callback must not start another walk over the same list.
SQLRSSCPTFunc::~SQLRSSCPTFunc() { DestroyValueExprList(arguments); }

void SQLRSSCPTFunc::Cost(double &subqueryCost, double &operationCost) const {
    // Both totals need their starting values before the walk, because each argument is added onto
    // them.
    subqueryCost = 0;
    operationCost = 10;
    ForEachExpr(arguments, [&](SQLRSSCValueExpr *e) { AddCost(e, subqueryCost, operationCost); });
}

void SQLRSSCPTFunc::AcceptVisit(SQLVisitor &visitor) {
    // Arguments are visited in list order, and the call itself after them.
    ForEachExpr(arguments, [&](SQLRSSCValueExpr *e) { e->AcceptVisit(visitor); });
    visitor.VisitSQLRSSCPTFunc(this);
}

void SQLRSSCPTFunc::GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) {
    ForEachExpr(arguments, [&](SQLRSSCValueExpr *e) { e->GetColumnRefs(level, type, list); });
}

SQLColumnDescriptor SQLRSSCPTFunc::GetColumnDescriptor() const {
    // A fixed description that looks at neither the name nor the arguments; it is declared
    // nullable.
    return SQLColumnDescriptor("", JSQL_STRING, 1234, true, SQL_VARIANCE_VARIABLE, TV_TRUE, 1);
}

void SQLRSSCPTFunc::Optimize() {
    ForEachExpr(arguments, [](SQLRSSCValueExpr *e) { e->Optimize(); });
}

void SQLRSSCPTFunc::Evaluate() {
    // No catalogue SQLSTATE names this; the engine's own internal state does.
    throw SQLException("QP999", 333, SQLString(("Cannot evaluate pass-through function '" + name + "'").c_str()));
}

void SQLRSSCPTFunc::Reset() {
    ForEachExpr(arguments, [](SQLRSSCValueExpr *e) { e->Reset(); });
}

SQLRSSCValueExpr *SQLRSSCPTFunc::CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) {
    // Only the arguments are rewritten; the call stays the same node, so the caller gets this
    // back.
    CRefs2ParameterRefsList(arguments, level, columns, parameters);
    return this;
}

void SQLRSSCPTFunc::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "PTFunc(" << incind << name.c_str() << "(";
    bool first = true;
    ForEachExpr(arguments, [&](SQLRSSCValueExpr *e) {
        // The comma goes before each argument but the first, so two arguments trace as name(a,b)
        // and none as name().
        if (!first) log << ",";
        first = false;
        e->Log();
    });
    log << ")" << decind << ")";
}

SQLRSSCValueExpr *SQLRSSCPTFunc::Clone(const List<SQLParameter *> *parameters) const {
    // The new node copies the name and owns its own cloned list, so either one can be destroyed
    // first.
    return new SQLRSSCPTFunc(name.c_str(), CloneValueExprList(arguments, parameters));
}
