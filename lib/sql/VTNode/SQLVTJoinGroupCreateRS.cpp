// Row sources of the joins and the group node.
#include <memory>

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

int languageNow(const SQLLanguageParameter *language) { return language ? language->GetInteger() : -1; }

}  // namespace

SQLRowSource *SQLVTJoin::DoCreateRS(SQLStatementExecContext *context) {
    std::unique_ptr<SQLRowSource> l(left->CreateRS(context));
    std::unique_ptr<SQLRowSource> r(right->CreateRS(context));
    std::unique_ptr<SQLRSSCSearchCond> on(condition ? condition->CreateRS(context) : nullptr);
    auto *made = new SQLRSJoin(joinType, l.get(), r.get(), on.get());
    l.release();
    r.release();
    on.release();
    return made;
}

SQLRowSource *SQLVTCompnrJoin::DoCreateRS(SQLStatementExecContext *context) {
    std::unique_ptr<SQLRowSource> l(GetLeftNode()->CreateRS(context));
    // Restores the context's flag however the right side ends.
    struct FlagOff {
        SQLStatementExecContext *context;
        int saved;
        ~FlagOff() { context->mayAskForDriver = saved; }
    } off{context, context->mayAskForDriver};
    context->mayAskForDriver = 0;
    std::unique_ptr<SQLRowSource> r(GetRightNode()->CreateRS(context));
    std::unique_ptr<SQLRSSCSearchCond> on(GetConditionNode() ? GetConditionNode()->CreateRS(context) : nullptr);
    List<int> columns;
    for (int id : columnIds) columns.Append(id);
    List<SQLParameter *> companies;
    for (SQLParameter *p : parameters) companies.Append(p);
    auto *made = new SQLRSCompnrJoin(GetJoinType(), l.get(), r.get(), on.get(), columns, companies, dataLanguage);
    l.release();
    r.release();
    on.release();
    return made;
}

SQLRowSource *SQLVTConstLeftOuterJoin::DoCreateRS(SQLStatementExecContext *context) {
    std::unique_ptr<SQLRowSource> rows(GetChild()->CreateRS(context));
    std::unique_ptr<SQLRSSCSearchCond> on(condition->CreateRS(context));
    auto *made = new SQLRSConstLeftOuterJoin(rows.get(), on.get());
    rows.release();
    on.release();
    return made;
}

SQLRowSource *SQLVTGroup::DoCreateRS(SQLStatementExecContext *context) {
    auto columns = std::make_unique<List<SQLRSGroupCol>>();
    for (const SQLVTGroupCol &col : groupCols) columns->Append(SQLRSGroupCol(col.column, languageNow(col.language)));
    auto outputs = std::make_unique<List<SQLRSGroupSpec>>();
    for (const SQLVTGroupSpec &spec : specs) {
        switch (spec.kind) {
            case SQL_GS_COLUMN:
                outputs->Append(SQLRSGroupSpec(spec.column, languageNow(spec.language)));
                break;
            case SQL_GS_COUNT_STAR:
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
    if (specs.empty()) outputs->Append(SQLRSGroupSpec(SQL_SF_COUNT));
    std::unique_ptr<SQLRowSource> rows(GetChild()->CreateRS(context));
    // The group owns child and lists from its first step on.
    SQLRowSource *child = rows.release();
    return new SQLRSGroup(child, columns.release(), outputs.release());
}
