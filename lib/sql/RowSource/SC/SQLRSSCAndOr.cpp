// AND and OR: short-circuit evaluation, weighted costs, flattening and traces.
#include "sql/RowSource/SC/SQLRSSCAndOr.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/Type/SQLTruthValueLogic.h"
#include "sql/Visitors/SQLVisitor.h"

// Evaluates AND and OR over a list of conditions that the node owns and destroys with itself.
// Prepare copies the list into a vector, and both Evaluate methods walk that vector through
// evaluated(); the other methods walk the list with its own built-in cursor. Optimize may replace
// and reorder operands, so it has to run before Prepare, not between Prepare and Evaluate.
SQLRSSCBoolean::~SQLRSSCBoolean() {
    for (Bool more = operands->First(); more; more = operands->Next()) delete operands->GetCurrent();
    delete operands;
}

// Clearing first lets a second Prepare rebuild the vector instead of doubling it.
void SQLRSSCBoolean::Prepare(SQLRSPrepareContext *context) {
    prepared.clear();
    for (Bool more = operands->First(); more; more = operands->Next()) {
        operands->GetCurrent()->Prepare(context);
        prepared.push_back(operands->GetCurrent());
    }
}

const std::vector<SQLRSSCSearchCond *> &SQLRSSCBoolean::evaluated() {
    // A list changed since Prepare (or never prepared) is taken as it stands now.
    if (prepared.size() != static_cast<std::size_t>(operands->NrElements())) {
        prepared.clear();
        for (Bool more = operands->First(); more; more = operands->Next()) prepared.push_back(operands->GetCurrent());
    }
    return prepared;
}

void SQLRSSCBoolean::Reset() {
    for (Bool more = operands->First(); more; more = operands->Next()) operands->GetCurrent()->Reset();
}

void SQLRSSCBoolean::Cost(double &subqueryCost, double &operationCost) const {
    WeightedCost(operands, 0.5, subqueryCost, operationCost);
}

// Operands come before the node itself, so a visitor has seen the parts when it reaches the whole.
void SQLRSSCBoolean::AcceptVisit(SQLVisitor &visitor) {
    for (Bool more = operands->First(); more; more = operands->Next()) operands->GetCurrent()->AcceptVisit(visitor);
    visitSelf(visitor);
}

// The first operand seeds the result without a test for an empty list, which relies on the list
// never being empty. combine then joins the sets by And or Or, depending on the class.
SQLTruthValueSet SQLRSSCBoolean::PossibleValuesOnNullifiedCols(int level, IntervalList *columns) {
    operands->First();
    SQLTruthValueSet result = operands->GetCurrent()->PossibleValuesOnNullifiedCols(level, columns);
    for (Bool more = operands->Next(); more; more = operands->Next())
        result = combine(result, operands->GetCurrent()->PossibleValuesOnNullifiedCols(level, columns));
    return result;
}

void SQLRSSCBoolean::GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) {
    for (Bool more = operands->First(); more; more = operands->Next())
        operands->GetCurrent()->GetColumnRefs(level, type, list);
}

SQLRSSCSearchCond *SQLRSSCBoolean::Optimize() {
    // An operand may hand back another condition in its place, so the result is stored. Sorting
    // comes afterwards, so that it weighs the operands that will really be evaluated.
    for (Bool more = operands->First(); more; more = operands->Next())
        operands->SetCurrent(operands->GetCurrent()->Optimize());
    sortSearchCondListByCost(operands);
    return this;
}

void SQLRSSCBoolean::CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) {
    for (Bool more = operands->First(); more; more = operands->Next())
        operands->GetCurrent()->CRefs2ParameterRefs(level, columns, parameters);
}

void SQLRSSCBoolean::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    // name() already brings the opening parenthesis, which the last line closes.
    log << name() << endl << incind;
    for (Bool more = operands->First(); more; more = operands->Next()) operands->GetCurrent()->Log();
    log << decind << ")" << endl;
}

pSQLRSSCSearchCondList *SQLRSSCBoolean::cloneOperands(const List<SQLParameter *> *parameters) const {
    auto *copy = new pSQLRSSCSearchCondList;
    for (Bool more = operands->First(); more; more = operands->Next())
        copy->Append(operands->GetCurrent()->Clone(parameters));
    return copy;
}

// Both arguments are given away: an AND moves its operands over and deletes itself, so neither
// pointer may be used afterwards. And(a, b) joined with c yields the flat list a, b, c.
SQLRSSCAnd::SQLRSSCAnd(SQLRSSCSearchCond *first, SQLRSSCSearchCond *second)
    : SQLRSSCBoolean(new pSQLRSSCSearchCondList) {
    first->CollapseAnd(operands);
    second->CollapseAnd(operands);
}

SQLRSSCSearchCond *SQLRSSCAnd::Of(pSQLRSSCSearchCondList *parts) {
    if (parts->NrElements() > 1) return new SQLRSSCAnd(parts);
    SQLRSSCSearchCond *only = parts->First() ? parts->GetCurrent() : nullptr;
    // Frees only the list; its element lives on and goes to the caller.
    delete parts;
    return only;
}

// Starts from TRUE, which changes nothing under AND. Only FALSE stops the walk; an unknown value
// does not, since a later FALSE still makes the whole FALSE.
SQLTruthValue SQLRSSCAnd::Evaluate() {
    SQLTruthValue result = TV_TRUE;
    for (SQLRSSCSearchCond *operand : evaluated()) {
        result = TVAnd(result, operand->Evaluate());
        if (result == TV_FALSE) break;
    }
    return result;
}

void SQLRSSCAnd::CollapseAnd(pSQLRSSCSearchCondList *list) {
    for (Bool more = operands->First(); more; more = operands->Next()) {
        list->Append(operands->GetCurrent());
        // Without this the destructor run by "delete this" would destroy conditions that now
        // belong to the other list.
        operands->DeleteCurrent();
    }
    delete this;
}

void SQLRSSCAnd::visitSelf(SQLVisitor &visitor) { visitor.VisitSQLRSSCAnd(this); }
void SQLRSSCOr::visitSelf(SQLVisitor &visitor) { visitor.VisitSQLRSSCOr(this); }

// Holds only if it holds for each operand; the first that fails ends the search.
Bool SQLRSSCAnd::IsEqSearchCondition(int n) const {
    for (Bool more = operands->First(); more; more = operands->Next())
        if (!operands->GetCurrent()->IsEqSearchCondition(n)) return false;
    return true;
}

// Unlike AND, nothing is flattened: a nested OR stays a single operand.
SQLRSSCOr::SQLRSSCOr(SQLRSSCSearchCond *first, SQLRSSCSearchCond *second) : SQLRSSCBoolean(new pSQLRSSCSearchCondList) {
    operands->Append(first);
    operands->Append(second);
}

// The mirror of AND: starts from FALSE and stops at TRUE, while unknown OR TRUE still has to
// become TRUE.
SQLTruthValue SQLRSSCOr::Evaluate() {
    SQLTruthValue result = TV_FALSE;
    for (SQLRSSCSearchCond *operand : evaluated()) {
        result = TVOr(result, operand->Evaluate());
        if (result == TV_TRUE) break;
    }
    return result;
}
