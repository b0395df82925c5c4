// Run-time forms of CASE and COALESCE, the scalar subquery and text_content.
#include <memory>

#include "al_1/user_info.h"
#include "sql/Common/SQLMapCompnr.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/RowSource/SC/SQLRSSCCase.h"
#include "sql/RowSource/SC/SQLRSSCConstants.h"
#include "sql/RowSource/SC/SQLRSSCScalarSubquery.h"
#include "sql/RowSource/SC/SQLRSSCTextContent.h"
#include "sql/RowSource/SQLRowSource.h"
#include "sql/VTNode/SQLVTNode.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTSC/SQLVTSCCase.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCEnumDescription.h"
#include "sql/VTSC/SQLVTSCScalarSubquery.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"

namespace {

using Owned = std::unique_ptr<SQLRSSCValueExpr>;

// A null expression stays null, so an absent value or result of a clause, or an absent ELSE,
// passes through the conversion without a test at each call.
Owned runTime(SQLVTSCValueExpr *expression, SQLStatementExecContext *context) {
    return Owned(expression ? expression->CreateRS(context) : nullptr);
}

// Owns the run-time clauses until the CASE takes them.
struct ClausesHolder {
    SQLRSSCCase::WhenClauseList *list = new SQLRSSCCase::WhenClauseList;
    ClausesHolder() = default;
    ClausesHolder(const ClausesHolder &) = delete;
    ClausesHolder &operator=(const ClausesHolder &) = delete;
    ~ClausesHolder() {
        // The list is null once release() has run, and its new owner then answers for the clauses.
        // Otherwise an exception has cut the conversion short, and the clauses are deleted one by
        // one before the list that points to them.
        if (!list) return;
        for (Bool more = list->First(); more; more = list->Next()) delete list->GetCurrent();
        delete list;
    }
    SQLRSSCCase::WhenClauseList *release() {
        SQLRSSCCase::WhenClauseList *out = list;
        list = nullptr;
        return out;
    }
};

}  // namespace

// Converts the clauses in written order, then the ELSE, then the tested operand, and picks the
// run-time class by kind. Each part sits in an owner until its consumer exists, so an exception
// halfway through frees what was built.
SQLRSSCValueExpr *SQLVTSCCase::CreateRS(SQLStatementExecContext *context) {
    ClausesHolder runClauses;
    List<SQLVTSCCaseWhenClause *> &written = this->clauses->Clauses();
    for (Bool more = written.First(); more; more = written.Next()) {
        SQLVTSCCaseWhenClause *clause = written.GetCurrent();
        Owned value = runTime(clause->Value(), context);
        std::unique_ptr<SQLRSSCSearchCond> condition(clause->Condition() ? clause->Condition()->CreateRS(context)
                                                                         : nullptr);
        Owned result = runTime(clause->Result(), context);
        auto made = std::make_unique<SQLRSSCCase::WhenClause>(value.get(), condition.get(), result.get());
        // The three parts are released only after the WhenClause has been constructed; releasing
        // them earlier would leak them if its allocation threw.
        value.release();
        condition.release();
        result.release();
        // The clause is released after Append has returned, so a failing Append still leaves one
        // owner to delete it.
        runClauses.list->Append(made.get());
        made.release();
    }
    // COALESCE is made of its clauses alone: neither the operand nor the ELSE is converted for it.
    if (kind == Coalesce) return new SQLRSSCCoalesce(runClauses.release());
    Owned otherwise = runTime(elseValue, context);
    SQLRSSCValueExpr *made;
    if (kind == Simple) {
        Owned tested = runTime(operand, context);
        made = new SQLRSSCSimpleCase(tested.get(), runClauses.list, otherwise.get());
        tested.release();
    } else {
        made = new SQLRSSCSearchedCase(runClauses.list, otherwise.get());
    }
    // By now the new CASE holds the list and the ELSE. Without these releases the local owners
    // would delete them on return and leave the CASE with dangling pointers.
    runClauses.release();
    otherwise.release();
    return made;
}

SQLRSSCValueExpr *SQLVTSCScalarSubquery::CreateRS(SQLStatementExecContext *context) {
    std::unique_ptr<SQLRowSource> rows(query->CreateRS(context));
    auto *made = new SQLRSSCScalarSubquery(rows.get());
    rows.release();
    return made;
}

SQLRSSCValueExpr *SQLVTSCTextContent::CreateRS(SQLStatementExecContext *context) {
    // A negative number means that there is no single company. Company 0 is a valid single
    // company, so the tests are against 0 and not for a non-zero value.
    const int company = table->GetSingleCompany();
    if (company < 0 && !compnrColumn)
        throw SQLExSyntaxError("42I87",
                               SQLString("To use the text_content function in a multi company context the company "
                                         "number column of table '") +
                                   table->GetExposedName() + "' must be in scope",
                               GetLineNumber());
    Owned number(textColumn->CreateRS(context));
    Owned letter;
    if (language) {
        letter.reset(static_cast<SQLVTSCValueExpr *>(language)->CreateRS(context));
    } else {
        // Without a language operand the user's language at the time of this call is built in as a
        // string constant of one character.
        const auto own = static_cast<unsigned char>(user_info.language);
        letter = std::make_unique<SQLRSSCStringConst>(&own, 1u);
    }
    SQLRSSCValueExpr *made;
    // With a single company the mapped number is worked out once, here. Otherwise the
    // company-number column becomes a third operand, which the check at the top has shown to be
    // present.
    if (company >= 0) {
        made = new SQLRSSCTextContent(number.get(), letter.get(), MapCompnr(table->GetName(), company));
    } else {
        Owned perRow(compnrColumn->CreateRS(context));
        made = new SQLRSSCTextContent(number.get(), letter.get(), perRow.get(), table->GetName());
        perRow.release();
    }
    number.release();
    letter.release();
    return made;
}
