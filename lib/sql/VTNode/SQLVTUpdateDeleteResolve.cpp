// UPDATE and DELETE at prepare time: the target table's scope, the SET clauses and the
// condition, their types, and what the driver may not do in one statement.
#include <cstring>

#include "dbc/kfx_client.h"
#include "qpd/dd_access.h"
#include "qpd/dd_load.h"
#include "qpd/dd_records.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/VTNode/SQLVTCompnrRestrictions.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTUpdateDelete.h"
#include "sql/VTNode/SQLVTWhereUsedMgr.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql/VTSC/SQLVTSCPseudoColumnRef.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"

namespace {

// Prepares UPDATE and DELETE trees for execution. The mapping step comes first: it gives the
// target table its tree data and flags, opens a scope level for it where columns must be resolved,
// and turns names into column ids. The later array, type and dictionary checks read the
// descriptors through those ids. The update methods handle the SET clauses and share the delete
// code for the condition, except in the dictionary check, where a delete looks at the table's
// references and an update at each assigned column. Violations leave as syntax errors built here
// with a state and a line.
SQLExSyntaxError Named(const char *state, const char *before, const char *name, const char *after, int line) {
    return SQLExSyntaxError(state, SQLString(before) + SQLString(name) + SQLString(after), line);
}

// Switched off for the process by kfx_disable_references.
Bool ReferencesDisabled() { return kfx_info.references_disabled != 0; }

// A reference that the driver enforces: not switched off and not of check mode 3.
Bool Enforced(uint16_t flag) { return (flag & DDR_CHECK_MASK) != DDR_CHECK_MASK && !(flag & DDR_OFF); }
// The action is shifted down before masking, so callers compare it with plain numbers such as 1
// and 5.
int DeleteAction(uint16_t flag) { return (flag >> DDR_DELETE_SHIFT) & DDR_ACTION_MASK; }

// The column part of a full "table.column" name.
const char *ColumnPart(const char *full) {
    // Cuts at the first dot: "orders.item" gives "item", and a name without a dot comes back
    // whole. The result points into the argument and lives only as long as it does.
    const char *dot = std::strchr(full, '.');
    return dot ? dot + 1 : full;
}

// Columns are compared by address, so the column must come from the same dictionary table. Without
// a key 1 there are no parts to walk and nothing matches.
Bool IsPrimaryKeyColumn(const _dd_table *table, const _dd_column *column) {
    dd_key *key = key_desc(table, 1);
    for (_dd_column **part = key ? key->parts : nullptr; part && *part; ++part)
        if (*part == column) return true;
    return false;
}

// Looks one level deep: the column itself or a direct child matches, but children of children are
// not searched.
Bool IsPartOf(const _dd_column *column, const _dd_column *combined) {
    if (combined == column) return true;
    if (combined->type != 13) return false;
    for (_dd_column **child = combined->children; child && *child; ++child)
        if (*child == column) return true;
    return false;
}

Bool IsUpdatedForeignKeyColumn(const _dd_table *table, const _dd_column *column) {
    if (ReferencesDisabled()) return false;
    // Leaves early unless the column has DDC_HAS_REF, or both DDC_CHILD_OF_REF and DDC_CHILD,
    // which spares the walk over the references.
    if (!(column->flags & DDC_HAS_REF) && !((column->flags & DDC_CHILD_OF_REF) && (column->flags & DDC_CHILD)))
        return false;
    for (int i = 0; i < table->nref_nodes; ++i) {
        const dd_ref_node &ref = table->ref_nodes[i];
        if (!Enforced(ref.flag)) continue;
        // A reference without a column pointer is looked up by the column part of its full name;
        // if that finds nothing, the reference is passed over.
        const _dd_column *from = ref.column ? ref.column : ddcolumn_by_ddtable(table, ColumnPart(ref.from));
        if (from && IsPartOf(column, from)) return true;
    }
    return false;
}

}  // namespace

// The company restrictions are collected while names are resolved, handed to the tables in scope,
// and then dropped from the condition. Each step's result must be stored back, because the
// returned node is the one to use from then on.
void SQLVTDelete::mapCondition(SQLVTScope *scope, SQLVTreeData *treeData, int flags, SQLVTWhereUsedMgr *whereUsed) {
    if (!condition) return;
    SQLVTCompnrRestrictionMap restrictions;
    condition = condition->MapColumnNamesToIds(scope, treeData, flags & ~(SQL_MAP_ML_WHOLE | SQL_MAP_BLOB),
                                               &restrictions, whereUsed);
    SQLVTHandCompnrRestrictionsToTables(scope, &restrictions, (flags & SQL_MAP_ANSI) != 0, GetLineNumber());
    condition = condition->DropCompnrRestrictions();
}

SQLVTNode *SQLVTDelete::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                            SQLVTWhereUsedMgr *whereUsed) {
    setTreeData(treeData);
    table->SetTreeData(treeData);
    table->SetMappingFlags(flags);
    // Without a condition a DELETE has no column names to resolve, so no scope level is opened.
    if (condition) {
        auto *level = new SQLVTTableScopeLevel(!(flags & SQL_MAP_ANSI));
        level->AddExposedTable(table, 0, SQL_NULLSPEC_NONE, RefPtr<SQLVTClearUnrefKey>());
        scope->Push(level);
        mapCondition(scope, treeData, flags, whereUsed);
    }
    if (whereUsed) whereUsed->RegisterTable(table->GetName());
    return this;
}

SQLVTNode *SQLVTUpdate::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                            SQLVTWhereUsedMgr *whereUsed) {
    setTreeData(treeData);
    SQLVTTable *target = getTable();
    target->SetTreeData(treeData);
    target->SetMappingFlags(flags);
    // Unlike in a DELETE, the level is needed even without a condition, because the SET clauses
    // resolve their names through this scope.
    auto *level = new SQLVTTableScopeLevel(!(flags & SQL_MAP_ANSI));
    level->AddExposedTable(target, 0, SQL_NULLSPEC_NONE, RefPtr<SQLVTClearUnrefKey>());
    scope->Push(level);
    clauses->ForEach([&](SQLVTSetClause &c) { c.MapColumnNamesToIds(target, scope, treeData, flags, whereUsed); });
    // Every updated row receives the transaction's start time in its own row time stamp.
    if (target->GetSchema()->HasStoredRowTimestamp()) transStart = treeData->GetOrCreateTransStartTimestampParameter();
    mapCondition(scope, treeData, flags, whereUsed);
    // Reporting waits until the clauses are mapped: before that their column id is -1 and no
    // descriptor could be looked up. A null manager means nothing is reported.
    if (whereUsed) {
        whereUsed->RegisterTable(target->GetName());
        clauses->ForEach([&](SQLVTSetClause &c) {
            whereUsed->RegisterColumn(target->GetName(), target->GetColumnDescriptor(c.GetColumnId())->name);
        });
    }
    return this;
}

void SQLVTDelete::ValidateArrayUsage() {
    if (condition) condition->ValidateArrayUsage();
}

void SQLVTDelete::ValidateTypes() {
    if (condition) condition->ValidateTypes();
}

void SQLVTDelete::DoValidate() {
    const _dd_table *dd = ddtable(table->GetName());
    if (dd == nullptr) return;  // only the installation's dictionary describes references
    const int line = table->GetLineNumber();
    if (!ReferencesDisabled()) {
        for (int i = 0; i < dd->nrefc_entries; ++i) {
            uint16_t flag = dd->refc_entries[i].flag;
            // Only delete action 5 lets an enforced entry pass; with action 0, for example, the
            // statement is refused.
            if (Enforced(flag) && DeleteAction(flag) != 5)
                throw Named("42I65", "Table '", table->GetName(), "' has child tables", line);
        }
        for (int i = 0; i < dd->nref_nodes; ++i) {
            uint16_t flag = dd->ref_nodes[i].flag;
            // The test is the reverse of the one above: action 1 alone is refused, and other
            // actions pass.
            if (Enforced(flag) && DeleteAction(flag) == 1)
                throw Named("42I66", "Table '", table->GetName(),
                            "' has a parent table that needs to be updated on delete", line);
        }
    }
    // Stands outside the reference block, so it applies even when references are switched off for
    // the process.
    if (dd->flags & 0x200)
        throw Named("42I93", "Table '", table->GetName(), "' has a shadow table that needs to be updated on delete",
                    line);
}

void SQLVTUpdate::ValidateArrayUsage() {
    SQLVTTable *target = getTable();
    clauses->ForEach([&](SQLVTSetClause &c) {
        const SQLColumnDescriptor *d = target->GetColumnDescriptor(c.GetColumnId());
        // An integer column of depth 3 is refused here, while a JSQL_ML_STRING column is exempt
        // whatever its depth.
        if (d->type != JSQL_ML_STRING && d->depth > 1)
            throw Named("42I64", "Array column '", d->name, "' used in SET clause", c.GetLineNumber());
        c.Value()->ValidateArrayUsage();
    });
    SQLVTDelete::ValidateArrayUsage();
}

void SQLVTUpdate::ValidateTypes() {
    SQLVTTable *target = getTable();
    clauses->ForEach([&](SQLVTSetClause &c) {
        c.Value()->ValidateTypes();
        // Value() returns a reference to the clause's own pointer, so the assignment puts the cast
        // expression into the clause. The target type is the column's, and the value's own types
        // are validated before the cast.
        c.Value() = c.Value()->Cast(target->GetColumnDescriptor(c.GetColumnId())->type, true);
    });
    SQLVTDelete::ValidateTypes();
}

void SQLVTUpdate::DoValidate() {
    SQLVTTable *target = getTable();
    const _dd_table *dd = ddtable(target->GetName());
    if (dd == nullptr) return;  // only the installation's dictionary describes keys and references
    clauses->ForEach([&](SQLVTSetClause &c) {
        const char *name = target->GetColumnDescriptor(c.GetColumnId())->name;
        const _dd_column *column = ddcolumn_by_ddtable(dd, name);
        // Leaves only this clause; the remaining clauses are still checked.
        if (column == nullptr) return;
        // The key test comes first, so a column that is in both the primary key and a foreign key
        // is reported as 42I67.
        if (IsPrimaryKeyColumn(dd, column))
            throw Named("42I67", "Update on primary key column '", name, "'", c.GetLineNumber());
        if (IsUpdatedForeignKeyColumn(dd, column))
            throw Named("42I68", "Update on foreign key column '", name, "'", c.GetLineNumber());
    });
}
