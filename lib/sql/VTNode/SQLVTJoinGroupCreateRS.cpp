// Row sources of the joins and the group node.
#include <memory>
#include <utility>

#include "sql/Parameter/SQLIntegerParameter.h"
#include "sql/RowSource/SQLRSCompnrJoin.h"
#include "sql/RowSource/SQLRSConstLeftOuterJoin.h"
#include "sql/RowSource/SQLRSGroup.h"
#include "sql/RowSource/SQLRSJoin.h"
#include "sql/Statement/SQLStatementExecContext.h"
#include "sql/VTNode/SQLVTConstLeftOuterJoin.h"
#include "sql/VTNode/SQLVTJoin.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"
#include "sql/VTSC/SQLVTSCValueExpr.h"

namespace {

// Builds the run-time row sources of the joins, the constant outer join and the group. Each method
// first creates the sources of its children and conditions and holds them in unique pointers, so a
// failure halfway frees what exists. The join methods then pass them to joined, which gives up
// ownership once the new row source stands. The group translates its columns and output specs into
// run-time lists instead and hands these over with its child.
int languageNow(const SQLLanguageParameter *language) { return language ? language->GetInteger() : -1; }

using Rows = std::unique_ptr<SQLRowSource>;
using Condition = std::unique_ptr<SQLRSSCSearchCond>;

// The row source that make builds over left, right and on, which it takes.
template <class Make>
SQLRowSource *joined(Rows left, Rows right, Condition on, Make make) {
    // If make throws, the unique pointers still free the three parts, so make must not free them
    // itself on failure. Releasing before this call would leak them.
    SQLRowSource *made = make(left.get(), right.get(), on.get());
    left.release();
    right.release();
    on.release();
    return made;
}

Condition runTime(SQLVTSCSearchCond *condition, SQLStatementExecContext *context) {
    // A missing condition becomes a null pointer, which joined passes on unchanged.
    return Condition(condition ? condition->CreateRS(context) : nullptr);
}

}  // namespace

SQLRowSource *SQLVTJoin::DoCreateRS(SQLStatementExecContext *context) {
    Rows l(left->CreateRS(context));
    Rows r(right->CreateRS(context));
    return joined(
        std::move(l), std::move(r), runTime(condition, context),
        [this](SQLRowSource *a, SQLRowSource *b, SQLRSSCSearchCond *on) { return new SQLRSJoin(joinType, a, b, on); });
}

SQLRowSource *SQLVTCompnrJoin::DoCreateRS(SQLStatementExecContext *context) {
    // Built before the flag is cleared, so the left side still sees the caller's setting.
    Rows l(GetLeftNode()->CreateRS(context));
    // Restores the context's flag however the right side ends.
    struct FlagOff {
        SQLStatementExecContext *context;
        int saved;
        ~FlagOff() { context->mayAskForDriver = saved; }
    } off{context, context->mayAskForDriver};
    // Stays off for the right side and the condition, until the method returns or throws.
    context->mayAskForDriver = 0;
    Rows r(GetRightNode()->CreateRS(context));
    Condition on = runTime(GetConditionNode(), context);
    // Filled in list order, so entry i of columns still belongs to entry i of companies.
    List<int> columns;
    for (int id : columnIds) columns.Append(id);
    List<SQLParameter *> companies;
    for (SQLParameter *p : parameters) companies.Append(p);
    return joined(std::move(l), std::move(r), std::move(on),
                  [&](SQLRowSource *a, SQLRowSource *b, SQLRSSCSearchCond *c) {
                      return new SQLRSCompnrJoin(GetJoinType(), a, b, c, columns, companies, dataLanguage);
                  });
}

SQLRowSource *SQLVTConstLeftOuterJoin::DoCreateRS(SQLStatementExecContext *context) {
    Rows rows(GetChild()->CreateRS(context));
    // There is no right row source here; null fills its place and the lambda ignores it.
    return joined(
        std::move(rows), nullptr, runTime(condition, context),
        [](SQLRowSource *a, SQLRowSource *, SQLRSSCSearchCond *on) { return new SQLRSConstLeftOuterJoin(a, on); });
}

SQLRowSource *SQLVTGroup::DoCreateRS(SQLStatementExecContext *context) {
    auto columns = std::make_unique<List<SQLRSGroupCol>>();
    // The language is read now, as the row source is built, and stored as a number; -1 means the
    // column has none.
    for (const SQLVTGroupCol &col : groupCols) columns->Append(SQLRSGroupCol(col.column, languageNow(col.language)));
    auto outputs = std::make_unique<List<SQLRSGroupSpec>>();
    for (const SQLVTGroupSpec &spec : specs) {
        switch (spec.kind) {
            case SQL_GS_COLUMN:
                outputs->Append(SQLRSGroupSpec(spec.column, languageNow(spec.language)));
                break;
            case SQL_GS_COUNT_STAR:
                // A count without an argument is the run-time form of COUNT(*).
                outputs->Append(SQLRSGroupSpec(SQL_SF_COUNT));
                break;
            case SQL_GS_SET_FUNCTION: {
                std::unique_ptr<SQLRSSCValueExpr> made(spec.argument.Get() ? spec.argument->CreateRS(context)
                                                                           : nullptr);
                const SQLRSGroupSpec function(spec.function, RefPtr<SQLRSSCValueExpr>(made.release()));
                outputs->Append(function);
                break;
            }
        }
    }
    // Without any requested output the list still gets one count, so the group never runs with an
    // empty output list.
    if (specs.empty()) outputs->Append(SQLRSGroupSpec(SQL_SF_COUNT));
    // Created last; if this throws, both lists are still freed by their unique pointers.
    std::unique_ptr<SQLRowSource> rows(GetChild()->CreateRS(context));
    // The group owns child and lists from its first step on.
    SQLRowSource *child = rows.release();
    return new SQLRSGroup(child, columns.release(), outputs.release());
}
