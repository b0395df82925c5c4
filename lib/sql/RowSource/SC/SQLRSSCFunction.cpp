// The base of the named scalar functions: argument walks, cost, sameness and trace.
#include "sql/RowSource/SC/SQLRSSCFunction.h"

#include <cstring>

#include "sql/Logger/SQLLogger.h"
#include "sql/Type/SQLTruthValueLogic.h"
#include "sql/Visitors/SQLVisitor.h"

// Implements what the scalar functions share, mostly by walking the arguments in order. Prepare
// collects each argument's store in argumentValues, index for index, and hands out the address of
// result. An Evaluate built on evaluateOperand then reads the operand through those pointers and
// fills result, so Prepare has to run first. The remaining walks pass cost, column references,
// rewriting and tracing on to the arguments.
void SQLRSSCFunction::Cost(double &subqueryCost, double &operationCost) const {
    subqueryCost = 0;
    operationCost = 10;
    for (int i = 0; i < arguments.NrElements(); ++i) AddCost(arguments[i].Get(), subqueryCost, operationCost);
}

void SQLRSSCFunction::VisitArguments(SQLVisitor &visitor) {
    for (int i = 0; i < arguments.NrElements(); ++i) arguments[i]->AcceptVisit(visitor);
}

void SQLRSSCFunction::AcceptVisit(SQLVisitor &visitor) {
    VisitArguments(visitor);
    visitor.VisitSQLRSSCFunction(this);
}

void SQLRSSCFunction::GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) {
    for (int i = 0; i < arguments.NrElements(); ++i) arguments[i]->GetColumnRefs(level, type, list);
}

// The function counts as NULL when one of its arguments does, hence the OR. Arguments answering
// FALSE, UNKNOWN, TRUE take the answer from FALSE to UNKNOWN to TRUE; without arguments it stays
// FALSE.
SQLTruthValue SQLRSSCFunction::NullValueOnNullifiedCols(int level, IntervalList *columns) {
    SQLTruthValue answer = TV_FALSE;
    for (int i = 0; i < arguments.NrElements(); ++i)
        answer = TVOr(answer, arguments[i]->NullValueOnNullifiedCols(level, columns));
    return answer;
}

void SQLRSSCFunction::Optimize() {
    for (int i = 0; i < arguments.NrElements(); ++i) arguments[i]->Optimize();
}

void SQLRSSCFunction::Reset() {
    for (int i = 0; i < arguments.NrElements(); ++i) arguments[i]->Reset();
}

const SQLValueStore *SQLRSSCFunction::Prepare(SQLRSPrepareContext *context) {
    // Preparing again must not append behind the earlier pointers, or index i would still name the
    // store of the previous Prepare.
    argumentValues.Shrink(0);
    for (int i = 0; i < arguments.NrElements(); ++i) argumentValues.Insert(arguments[i]->Prepare(context));
    return &result;
}

Bool SQLRSSCFunction::IsSameFunction(const SQLRSSCFunction *other) const {
    // Equal counts are checked before the walk, which indexes both argument arrays with the same
    // i. State such as EXTRACT's field is not compared here; IsSameExtract and IsSameFold add that
    // test.
    if (std::strcmp(GetName(), other->GetName()) != 0 || NrArguments() != other->NrArguments()) return false;
    for (int i = 0; i < arguments.NrElements(); ++i)
        if (!arguments[i]->IsSameValueExpr(other->arguments[i].Get())) return false;
    return true;
}

SQLRSSCValueExpr *SQLRSSCFunction::CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) {
    // An argument may answer with a different expression, so its slot takes whatever the call
    // returns, while the function itself stays in place.
    for (int i = 0; i < arguments.NrElements(); ++i)
        arguments[i].ReplaceShared(arguments[i]->CRefs2ParameterRefs(level, columns, parameters));
    return this;
}

void SQLRSSCFunction::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << GetName() << "(";
    for (int i = 0; i < arguments.NrElements(); ++i) {
        if (i) log << ",";
        arguments[i]->Log();
    }
    log << ")";
}

SQLRSSCValueExpr *SQLRSSCFunction::CloneArguments(SQLRSSCFunction *copy, const List<SQLParameter *> *parameters) const {
    for (int i = 0; i < arguments.NrElements(); ++i) copy->AppendArgument(arguments[i]->Clone(parameters));
    return copy;
}

bool SQLRSSCFunction::evaluateOperand() {
    arguments[0]->Evaluate();
    // Callers return at once on false, with result already set to NULL.
    if (!argumentValues[0]->IsNull()) return true;
    result.SetNull();
    return false;
}
