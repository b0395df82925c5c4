// Row sources of the semantic nodes: the hints wrapper every node shares, and the nodes whose
// row sources are built here.
#include <memory>
#include <utility>

#include "sql/Abort/SQLAbort.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Exception/SQLException.h"
#include "sql/Roles/SQLRolesMgr.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCConstants.h"
#include "sql/RowSource/SC/SQLRSSCParameterRef.h"
#include "sql/RowSource/SQLRSComboFetch.h"
#include "sql/RowSource/SQLRSCompnrTable.h"
#include "sql/RowSource/SQLRSFetch.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSHints.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/SQLRSSort.h"
#include "sql/RowSource/SQLRSUnion.h"
#include "sql/Schema/SQLSchema.h"
#include "sql/VTNode/SQLVTProject.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/SQLVTRetryFilter.h"
#include "sql/VTNode/SQLVTSort.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"
#include "sql/VTSC/SQLVTSCValueExpr.h"

namespace {

// rows under condition (none: rows unchanged); takes both.
SQLRowSource *filtered(std::unique_ptr<SQLRowSource> rows, SQLRSSCSearchCond *condition) {
    if (!condition) return rows.release();
    std::unique_ptr<SQLRSSCSearchCond> owned(condition);
    auto *made = new SQLRSFilter(rows.get(), condition);
    rows.release();
    owned.release();
    return made;
}

}  // namespace

SQLRowSource *SQLVTNode::CreateRS(SQLStatementExecContext *context) {
    SQLRowSource *made = DoCreateRS(context);
    if (!hints) return made;
    std::unique_ptr<SQLRowSource> child(made);
    auto *wrapped = new SQLRSHints(child.get(), hints);
    child.release();
    return wrapped;
}

SQLExecTree *SQLVTNode::CreateET(SQLStatementExecContext *context) { return CreateRS(context); }

SQLRowSource *SQLVTNode::DoCreateRS(SQLStatementExecContext *) {
    throw SQLException("QP999", 0, SQLString("This kind of query cannot be executed yet"));
}

SQLRowSource *SQLVTTable::DoCreateRS(SQLStatementExecContext *context) {
    std::unique_ptr<SQLRowSource> rows;
    std::unique_ptr<SQLRSSCValueExpr> companyValue;
    if (SQLParameter *perRow = compnrSet.GetParameter()) {
        // The company of a company-number join's current row: the template its cloner copies
        // into the fetch of that company, role restriction included.
        rows = std::make_unique<SQLRSCompnrTable>(treeData->GetDefaultDataLanguageParameter(), name.get(), perRow,
                                                  indexHints);
        companyValue = std::make_unique<SQLRSSCParameterRef>(perRow);
    } else {
        const int company = compnrSet.IsUnrestricted() ? defaultCompnr->GetInteger() : compnrSet.GetCursor();
        rows.reset(SQLRSCreateTableFetch(name.get(), company, indexHints, context));
        SQLRSSCSearchCond *role =
            SQLRolesMgr::GetCondition(treeData->GetDefaultDataLanguageParameter(), name.get(), company, context);
        rows.reset(filtered(std::move(rows), role));
        companyValue = std::make_unique<SQLRSSCIntegerConst>(company);
    }
    auto list = std::make_unique<SQLRSSCValueExprRefPtrList>();
    int kept = rows->GetNumCols();
    // A schema without a stored row time stamp ends in its own; the row gets 0 there.
    if ((mappingFlags & 0x100) && !schema->HasStoredRowTimestamp()) {
        list->Append(RefPtr<SQLRSSCValueExpr>(new SQLRSSCTimestampConst(0)));
        --kept;
    }
    list->Append(RefPtr<SQLRSSCValueExpr>(companyValue.release()));
    // The extension owns child and list from its first step on.
    SQLRowSource *child = rows.release();
    return new SQLRSProjectExtension(child, kept, list.release());
}

SQLRowSource *SQLVTFilter::DoCreateRS(SQLStatementExecContext *context) {
    std::unique_ptr<SQLRowSource> rows(GetChild()->CreateRS(context));
    return filtered(std::move(rows), condition->CreateRS(context));
}

SQLRowSource *SQLVTMultiCompnrUnion::DoCreateRS(SQLStatementExecContext *context) {
    SQLVTCompnrSet *set = table->GetCompnrSet();
    if (set->IsUnrestricted() || set->GetParameter()) return table->CreateRS(context);
    set->ResetCursor();
    if (!set->_next())
        throw SQLExSyntaxError("42I89",
                               SQLString("Conflict or unsupported combination in compnr restrictions on table '") +
                                   table->GetExposedName() + "'",
                               table->GetLineNumber());
    // The table reads the cursor as its company; the companies follow in ascending order.
    std::unique_ptr<SQLRowSource> rows(table->CreateRS(context));
    while (set->_next()) {
        std::unique_ptr<SQLRowSource> next(table->CreateRS(context));
        auto *both = new SQLRSUnion(rows.get(), next.get(), true);
        rows.release();
        next.release();
        rows.reset(both);
    }
    return rows.release();
}

SQLRowSource *SQLVTProject::DoCreateRS(SQLStatementExecContext *context) {
    std::unique_ptr<SQLRowSource> rows(GetChild()->CreateRS(context));
    auto items = std::make_unique<SQLRSSCValueExprRefPtrList>();
    // A column passed through takes its child's descriptor in the descriptor lookup that
    // follows the tree's creation.
    const SQLColumnDescriptor incomplete("<incomplete>", JSQL_UNDEFINED, TV_UNKNOWN, 1);
    for (int i = 0; i < projected.NrItems(); ++i) {
        const SQLVTProjectItem &item = projected.GetItem(i);
        switch (item.kind) {
            case SQL_PI_VALUE_EXPR:
                items->Append(RefPtr<SQLRSSCValueExpr>(item.expr->CreateRS(context)));
                break;
            case SQL_PI_COLUMN:
                items->Append(RefPtr<SQLRSSCValueExpr>(new SQLRSSCColumnRef(0, item.column, &incomplete)));
                break;
            default:
                SQL_ABORT("Unknown project item type: %d", static_cast<int>(item.kind));
        }
    }
    // The projection owns child and list from its first step on.
    SQLRowSource *child = rows.release();
    return new SQLRSProject(child, items.release(), distinct);
}

SQLRowSource *SQLVTSort::DoCreateRS(SQLStatementExecContext *context) {
    auto keys = std::make_unique<SQLSortSpecList>();
    for (const ResolvedSpec &spec : resolved) keys->Append(spec.CreateSortSpec());
    std::unique_ptr<SQLRowSource> rows(GetChild()->CreateRS(context));
    // The sort owns child and list from its first step on.
    SQLRowSource *child = rows.release();
    return new SQLRSSort(child, keys.release(), true);
}

SQLRowSource *SQLVTRetryFilter::DoCreateRS(SQLStatementExecContext *context) {
    std::unique_ptr<SQLRowSource> rows(GetChild()->CreateRS(context));
    if (!active || !condition) return rows.release();
    return filtered(std::move(rows), condition->CreateRS(context));
}
