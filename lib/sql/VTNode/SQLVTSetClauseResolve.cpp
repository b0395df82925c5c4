// The target of a SET clause: a column of the updated table that may be assigned.
#include <cstring>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTUpdateDelete.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql/VTSC/SQLVTSCPseudoColumnRef.h"

namespace {

// Resolves one assignment of a SET clause. The target name is looked up in the scope, checked
// against the updated table and replaced by a column id; after that the value expression is
// resolved in the same scope. A refused name or value raises a syntax error that carries the line
// of the text at fault.
SQLExSyntaxError Named(const char *state, const char *before, const char *name, const char *after, int line) {
    return SQLExSyntaxError(state, SQLString(before) + SQLString(name) + SQLString(after), line);
}

}  // namespace

void SQLVTSetClause::MapColumnNamesToIds(SQLVTTable *table, SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                         SQLVTWhereUsedMgr *whereUsed) {
    const int line = GetLineNumber();
    // A null column means the target already has its id, so only the value is resolved.
    if (column) {
        SQLVTColumnInfo info;
        if (!scope->GetColumnInfo(column, &info, false))
            throw Named("42I03", "Unknown column '", column->GetText(), "'", line);
        int id = info.column;
        if (info.kind == 1) {
            // A combined column can be assigned only when it has exactly one member, whose id then
            // replaces it; two members raise 42I63.
            if (info.nrPseudoCols != 1)
                throw Named("42I63", "Combined column '", column->GetText(), "' used in SET clause", line);
            id = info.pseudoCols[0];
        }
        // The company number names the table's company, not a stored column.
        if (table->IsCompnrColumn(id)) throw Named("42I03", "Unknown column '", column->GetText(), "'", line);
        // Both outcomes refuse the assignment; the flag and the schema only choose between "not
        // allowed" and "unknown".
        if (std::strcmp(table->GetColumnDescriptor(id)->name, "rcd_utc") == 0) {
            // Every update writes the row time stamp itself.
            if ((flags & SQL_MAP_ZERO_ROW_TIMESTAMP) || table->GetSchema()->HasStoredRowTimestamp())
                throw Named("QP060", "Update on column '", "rcd_utc", "' is not allowed", line);
            throw Named("QP060", "Unknown column '", "rcd_utc", "'", line);
        }
        columnId = id;
        // From here on the null pointer makes Log print columnId instead of the name.
        delete column;
        column = nullptr;
    }
    // Resolving may hand back another node, so the result has to replace value.
    value = value->MapColumnNamesToIds(scope, treeData, flags & ~(SQL_MAP_ML_WHOLE | SQL_MAP_BLOB), whereUsed, false);
    if (value->IsPseudoColumnRef())
        throw Named("42I10", "Combined column '", static_cast<SQLVTSCPseudoColumnRef *>(value)->GetName(),
                    "' used in expression", value->GetLineNumber());
}
