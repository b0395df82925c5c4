// Deep copies of CASE and COALESCE, ENUM_DESCRIPTION and TEXT_CONTENT, aggregates and scalar
// subqueries; each copy keeps the original's line. A scalar subquery's copy shares the query
// node through SQLVTSCSharedQuery: relational nodes have no copies of their own.
#include <memory>

#include "sql/VTSC/SQLVTSCCase.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCCopy.h"
#include "sql/VTSC/SQLVTSCEnumDescription.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql/VTSC/SQLVTSCScalarSubquery.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"
#include "sql/VTSC/SQLVTSCSetFuncSpec.h"
#include "sql/VTSC/SQLVTSCSharedQuery.h"

using Part = std::unique_ptr<SQLVTSCValueExpr>;

// Copies composite expressions by copying their parts into holders, building the new node over
// them and releasing the holders once the constructor has succeeded. CASE nests three levels of
// this: SQLVTSCCase::Copy copies its clause list, the list copies its clauses, and a clause copies
// its value, condition and result. A failure on the way up leaves the finished parts of the
// current node with their holders, which free them. The scalar subquery departs from the pattern,
// since it wraps a shared handle instead of copying what lies beneath it.
SQLVTSCCaseWhenClause *SQLVTSCCaseWhenClause::Copy() {
    Part v = SQLVTSCCopyOf(value), r = SQLVTSCCopyOf(result);
    std::unique_ptr<SQLVTSCSearchCond> c = SQLVTSCCopyOf(condition);
    auto *copy = new SQLVTSCCaseWhenClause(v.get(), c.get(), r.get());
    v.release(), c.release(), r.release();
    return SQLVTSCPlaceCopy(copy, *this, SQLVTSC_COPY_KEEP_LINE);
}

SQLVTSCCaseWhenClauseList *SQLVTSCCaseWhenClauseList::Copy() {
    auto copy = std::make_unique<SQLVTSCCaseWhenClauseList>();
    for (Bool more = clauses.First(); more; more = clauses.Next()) {
        // The holder keeps the clause until Append has returned, so a failing Append does not lose
        // it; the order of the clauses stays that of the original.
        std::unique_ptr<SQLVTSCCaseWhenClause> clause(clauses.GetCurrent()->Copy());
        copy->Append(clause.get());
        clause.release();
    }
    return SQLVTSCPlaceCopy(copy.release(), *this, SQLVTSC_COPY_KEEP_LINE);
}

SQLVTSCValueExpr *SQLVTSCCase::Copy() {
    Part op = SQLVTSCCopyOf(operand), e = SQLVTSCCopyOf(elseValue);
    std::unique_ptr<SQLVTSCCaseWhenClauseList> list = SQLVTSCCopyOf(clauses);
    SQLVTSCCase *copy;
    // The three classes take the same arguments, so the operand is passed on for a searched CASE
    // too. Any kind other than Simple and Searched is copied as COALESCE.
    switch (kind) {
        case Simple:
            copy = new SQLVTSCSimpleCase(op.get(), list.get(), e.get());
            break;
        case Searched:
            copy = new SQLVTSCSearchedCase(op.get(), list.get(), e.get());
            break;
        default:
            copy = new SQLVTSCCoalesce(op.get(), list.get(), e.get());
            break;
    }
    op.release(), list.release(), e.release();
    return SQLVTSCPlaceCopy(copy, *this, SQLVTSC_COPY_KEEP_LINE);
}

SQLVTSCValueExpr *SQLVTSCEnumDescription::Copy() {
    std::unique_ptr<SQLVTSCIdentifier> c = SQLVTSCCopyOf(column);
    std::unique_ptr<SQLVTSCStringConst> l = SQLVTSCCopyOf(language);
    auto *copy = new SQLVTSCEnumDescription(c.get(), l.get());
    c.release(), l.release();
    return SQLVTSCPlaceCopy(copy, *this, SQLVTSC_COPY_KEEP_LINE);
}

SQLVTSCValueExpr *SQLVTSCTextContent::Copy() {
    std::unique_ptr<SQLVTSCIdentifier> c = SQLVTSCCopyOf(column);
    std::unique_ptr<SQLVTSCStringConst> l = SQLVTSCCopyOf(language);
    Part text = SQLVTSCCopyOf(textColumn);
    std::unique_ptr<SQLVTSCColumnRef> compnr = SQLVTSCCopyOf(compnrColumn);
    auto *copy = new SQLVTSCTextContent(c.get(), l.get());
    c.release(), l.release();
    // The constructor takes just the column and the language, so the remaining fields are carried
    // over one by one. A field added to this class outside its constructor needs its own line
    // here.
    copy->textColumn = text.release();
    copy->compnrColumn = compnr.release();
    copy->table = table;  // the tables belong to the tree
    return SQLVTSCPlaceCopy(copy, *this, SQLVTSC_COPY_KEEP_LINE);
}

// The copy's argument is its own, not shared with the original's group specification.
SQLVTSCValueExpr *SQLVTSCSetFuncSpec::Copy() {
    Part arg = SQLVTSCCopyOf(argument.Get());
    auto *copy = new SQLVTSCSetFuncSpec(function, arg.get());
    arg.release();
    return SQLVTSCPlaceCopy(copy, *this, SQLVTSC_COPY_KEEP_LINE);
}

SQLVTSCValueExpr *SQLVTSCScalarSubquery::Copy() {
    // The handle leads to the same query node as the original's, so a change made to that node
    // through one subquery is seen by the other as well.
    std::unique_ptr<SQLVTNode> handle(SQLVTSCSharedQuery::Share(&query));
    auto *copy = new SQLVTSCScalarSubquery(handle.get());
    handle.release();
    return SQLVTSCPlaceCopy(copy, *this, SQLVTSC_COPY_KEEP_LINE);
}
