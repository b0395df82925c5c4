// Row sources of the union, the prepared row set and the clear/unref node.
#include <memory>
#include <utility>
#include <vector>

#include "al_1/user_info.h"
#include "sql/RowSource/SQLRSClearUnref.h"
#include "sql/RowSource/SQLRSPrepare.h"
#include "sql/RowSource/SQLRSUnion.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/SQLVTScopeInfo.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"

// Builds the run-time row sources of three nodes by creating the sources of their children and
// wrapping them. Each child source is held by a unique_ptr at first, so a failure while a sibling
// or an operation is being made still frees it. The union lets go of its two sources only after
// the wrapper has been constructed, whereas the other two nodes let go just before, because their
// wrappers own the child from the start.
SQLRowSource *SQLVTUnion::DoCreateRS(SQLStatementExecContext *context) {
    std::unique_ptr<SQLRowSource> l(left->CreateRS(context));
    std::unique_ptr<SQLRowSource> r(right->CreateRS(context));
    auto *made = new SQLRSUnion(l.get(), r.get(), all);
    l.release();
    r.release();
    return made;
}

SQLRowSource *SQLVTPrepare::DoCreateRS(SQLStatementExecContext *context) {
    std::unique_ptr<SQLRowSource> rows(GetChild()->CreateRS(context));
    // The prepared set owns its child from its first step on.
    SQLRowSource *child = rows.release();
    return new SQLRSPrepare(child);
}

SQLRowSource *SQLVTClearUnref::DoCreateRS(SQLStatementExecContext *context) {
    std::unique_ptr<SQLRowSource> rows(GetChild()->CreateRS(context));
    std::vector<std::unique_ptr<SQLRSClearUnref::Op>> ops;
    // The operations are listed in a fixed order: unref, then clear, then the combined
    // specifications in their own order.
    if (unref) ops.push_back(std::make_unique<SQLRSClearUnref::Op>(unref->columns, SQLRSClearUnref::Unref));
    if (clear) ops.push_back(std::make_unique<SQLRSClearUnref::Op>(clear->columns, SQLRSClearUnref::Clear));
    for (const Spec &spec : clearUnref) {
        // A specification without a key, or whose key has no row, passes a null key list.
        SQLVTSCRowValueConstr *row = spec.key.Get() ? spec.key->GetRow() : nullptr;
        pSQLRSSCValueExprList *key = row ? row->CreateRSValueExprList(context) : nullptr;
        ops.push_back(std::make_unique<SQLRSClearUnref::Op>(spec.columns, SQLRSClearUnref::ClearUnref, key));
    }
    // A zero noref_ch is replaced by '*', so the operator does not get a null character as its
    // mode.
    const char mode = user_info.noref_ch ? user_info.noref_ch : '*';
    // The operator owns child and operations from its first step on.
    SQLRowSource *child = rows.release();
    return new SQLRSClearUnref(child, std::move(ops), mode);
}
