// The execution nodes of UPDATE and DELETE: the driver changes the rows of one company in
// one statement, under the WHERE condition and the user's role restriction.
#include <memory>

#include "sql/ExecTree/SQLETNetDelete.h"
#include "sql/ExecTree/SQLETNetUpdate.h"
#include "sql/Roles/SQLRolesMgr.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCParameterRef.h"
#include "sql/RowSource/SQLRSNetFetch.h"
#include "sql/Statement/SQLStatementExecContext.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTUpdateDelete.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"
#include "sql/VTSC/SQLVTSCValueExpr.h"
#include "sql/Visitors/SQLRSLookupColDescsVisitor.h"

SQLRSSCSearchCond *SQLVTDelete::createCondition(SQLStatementExecContext *context,
                                                const SQLVTExecutionCompany &company) const {
    std::unique_ptr<SQLRSSCSearchCond> where(condition ? condition->CreateRS(context) : nullptr);
    std::unique_ptr<SQLRSSCSearchCond> role(SQLRolesMgr::GetCondition(treeData->GetDefaultDataLanguageParameter(),
                                                                      table->GetName(), company.compnr, context));
    if (role) where.reset(where ? new SQLRSSCAnd(where.release(), role.release()) : role.release());
    if (!where) return nullptr;
    // The condition's column references take their descriptions from the table's own read.
    SQLRSNetFetch fetch(table->GetName(), company.physicalCompnr, nullptr);
    SQLRSLookupColDescsVisitor lookup;
    lookup.Scope().PushRowSource(&fetch);
    where->AcceptVisit(lookup);
    lookup.Scope().PopRowSource();
    SQLRSSCSearchCond *optimised = where->Optimize();
    if (optimised != where.get()) where.reset(optimised);
    return where.release();
}

SQLExecTree *SQLVTDelete::CreateET(SQLStatementExecContext *context) {
    SQLVTExecutionCompany company = GetExecutionCompany();
    context->mayAskForDriver = 0;
    SQLRSSCSearchCond *where = createCondition(context, company);
    return new SQLETNetDelete(table->GetName(), company.physicalCompnr, where);
}

SQLExecTree *SQLVTUpdate::CreateET(SQLStatementExecContext *context) {
    SQLVTExecutionCompany company = GetExecutionCompany();
    auto columns = std::make_unique<intList>();
    auto values = std::make_unique<pSQLRSSCValueExprList>();
    auto release = [&values] {
        if (!values) return;
        for (Bool more = values->First(); more; more = values->Next()) delete values->GetCurrent();
    };
    try {
        clauses->ForEach([&](SQLVTSetClause &clause) {
            columns->Append(clause.GetColumnId());
            context->mayAskForDriver = 0;
            values->Append(clause.Value()->CreateRS(context));
        });
        // Every updated row gets the transaction's start in its own row time stamp.
        if (transStart) {
            columns->Append(GetTable()->GetColumnId("rcd_utc"));
            values->Append(new SQLRSSCParameterRef(transStart));
        }
        SQLRSSCSearchCond *where = createCondition(context, company);
        // The node takes columns, values and condition, whatever happens in it.
        return new SQLETNetUpdate(GetTable()->GetName(), company.physicalCompnr, columns.release(), values.release(),
                                  where);
    } catch (...) {
        release();
        throw;
    }
}
