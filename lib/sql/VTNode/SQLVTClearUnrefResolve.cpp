// The clear/unref node collects which output columns a missing referenced row clears,
// marks as unreferenced, or clears under the key of that reference.
#include "sql/Logger/SQLLogger.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/SQLVTScope.h"

namespace {
// Resolves the child first, then sorts the scope's output columns by their null spec into columns
// to clear, columns to mark unreferenced and columns to clear under a key. A column lands in at
// most one group, and one without a null spec lands in none. Keyed columns share one Spec per key
// id, where a null key counts as id -1. The trace writes one Spec per line.
int KeyId(const RefPtr<SQLVTClearUnrefKey> &key) { return key.Get() ? key->GetId() : -1; }
}  // namespace

SQLVTNode *SQLVTClearUnref::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                SQLVTWhereUsedMgr *whereUsed) {
    mapChild(scope, treeData, flags | SQL_MAP_CLEAR_UNREF, whereUsed);
    numCols = scope->GetNumCols();
    // Results of an earlier call are dropped, so that resolving again does not list a column
    // twice.
    clear.reset();
    unref.reset();
    clearUnref.clear();
    for (int i = 0; i < numCols; ++i) {
        SQLVTNullSpec nulls = SQL_NULLSPEC_NONE;
        RefPtr<SQLVTClearUnrefKey> key;
        scope->GetColumnNullSpec(i, &nulls, &key);
        switch (nulls) {
            case SQL_NULLSPEC_NONE:
                break;
            case SQL_NULLSPEC_1:
                if (!clear) clear.reset(new Spec{Spec::Clear, {}, RefPtr<SQLVTClearUnrefKey>()});
                clear->columns.push_back(i);
                break;
            case SQL_NULLSPEC_2:
                if (!unref) unref.reset(new Spec{Spec::Unref, {}, RefPtr<SQLVTClearUnrefKey>()});
                unref->columns.push_back(i);
                break;
            case SQL_NULLSPEC_3: {
                Spec *under = nullptr;
                // Keys match by id, not by pointer: columns 2 and 5 under key 7 and column 6 under
                // key 9 give two Specs, {2,5} and {6}.
                for (Spec &spec : clearUnref)
                    if (KeyId(spec.key) == KeyId(key)) under = &spec;
                if (!under) {
                    clearUnref.push_back(Spec{Spec::ClearUnref, {}, key});
                    under = &clearUnref.back();
                }
                under->columns.push_back(i);
                break;
            }
        }
    }
    return this;
}

void SQLVTClearUnref::Spec::Log() const {
    // Indexed by mode, so the names must stay in the order of the mode values.
    static const char *const kNames[] = {"ClearSpec(", "UnrefSpec(", "ClearUnrefSpec("};
    SQLLogger &log = *SQLLogger::Instance();
    log << kNames[mode] << "ColumnIds: ";
    for (size_t i = 0; i < columns.size(); ++i) log << (i ? "," : "") << columns[i];
    if (mode == ClearUnref) log << " Key: " << KeyId(key);
    log << ")" << endl;
}
