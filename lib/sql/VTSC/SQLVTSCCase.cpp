// CASE and COALESCE: clause ownership and traces.
#include "sql/VTSC/SQLVTSCCase.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"

// Covers ownership and traces of CASE and COALESCE. The case node deletes its operand, clause list
// and ELSE, the list deletes its clauses, and each clause deletes its three parts; absent parts
// are null, which delete accepts. The trace prints WHEN and THEN lines closed by an ELSE, or a
// plain argument list for COALESCE.
SQLVTSCCaseWhenClause::SQLVTSCCaseWhenClause(SQLVTSCValueExpr *v, SQLVTSCSearchCond *c, SQLVTSCValueExpr *r)
    : value(v), condition(c), result(r) {}

SQLVTSCCaseWhenClause::~SQLVTSCCaseWhenClause() {
    delete value;
    delete condition;
    delete result;
}

SQLVTSCCaseWhenClauseList::~SQLVTSCCaseWhenClauseList() {
    for (Bool more = clauses.First(); more; more = clauses.Next()) delete clauses.GetCurrent();
}

void SQLVTSCCaseWhenClauseList::Append(SQLVTSCCaseWhenClause *clause) { clauses.Append(clause); }

// The list carries its own cursor, so even a read-only walk needs it non-const, and a second walk
// of the same list inside the loop would move that cursor.
Bool SQLVTSCCaseWhenClauseList::HasResultValue() const {
    auto &list = const_cast<List<SQLVTSCCaseWhenClause *> &>(clauses);
    for (Bool more = list.First(); more; more = list.Next())
        if (list.GetCurrent()->GetResult()) return true;
    return false;
}

SQLVTSCCase::SQLVTSCCase(Kind k, SQLVTSCValueExpr *op, SQLVTSCCaseWhenClauseList *c, SQLVTSCValueExpr *e)
    : kind(k), operand(op), clauses(c), elseValue(e) {}

SQLVTSCCase::~SQLVTSCCase() {
    delete operand;
    delete clauses;
    delete elseValue;
}

void SQLVTSCCase::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    auto &list = const_cast<List<SQLVTSCCaseWhenClause *> &>(clauses->Clauses());
    // COALESCE keeps its arguments as clause results; value and condition are not looked at.
    if (kind == Coalesce) {
        log << "COALESCE(" << endl << incind;
        for (Bool more = list.First(); more; more = list.Next()) {
            SQLVTSCLogOrNull(list.GetCurrent()->GetResult());
            log << endl;
        }
        log << decind << ")";
        return;
    }
    log << (kind == Simple ? "SimpleCase(" : "SearchedCase(") << endl << incind;
    if (kind == Simple) {
        log << "CASE ";
        operand->Log();
        log << endl;
    }
    for (Bool more = list.First(); more; more = list.Next()) {
        const SQLVTSCCaseWhenClause *clause = list.GetCurrent();
        // The value of a simple CASE and the condition of a searched one are used without a null
        // check; only results and the ELSE may be null here.
        log << "WHEN ";
        if (kind == Simple)
            clause->GetValue()->Log();
        else
            clause->GetCondition()->Log();
        log << " THEN ";
        SQLVTSCLogOrNull(clause->GetResult());
        log << endl;
    }
    log << "ELSE ";
    SQLVTSCLogOrNull(elseValue);
    log << endl << decind << ")";
}
