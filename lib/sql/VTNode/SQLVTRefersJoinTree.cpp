// REFERS TO joins: the references are resolved against all tables of the FROM list, ordered
// by a topological sort, and the tables are laid out again in that order, every condition
// following its columns.
#include "sql/VTNode/SQLVTRefersJoinTree.h"

#include <cstring>

#include "qpd/dd_access.h"
#include "qpd/dd_load.h"
#include "qpd/dd_records.h"
#include "sql/Abort/SQLAbort.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/PTNode/Graph.h"
#include "sql/PTNode/SQLPTReference.h"
#include "sql/PTNode/SQLPTTable.h"
#include "sql/Schema/SQLSchema.h"
#include "sql/Schema/SQLSchemaMgr.h"
#include "sql/VTNode/SQLVTConstLeftOuterJoin.h"
#include "sql/VTNode/SQLVTJoin.h"
#include "sql/VTNode/SQLVTMultiJoin.h"
#include "sql/VTNode/SQLVTReferenceMode.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql/VTSC/SQLVTSCLogical.h"
#include "sql/VTSC/SQLVTSCPredicates.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"
#include "sql/VTSC/pSQLVTSCIdentifierDelArray.h"

namespace {

char *copyText(const char *text) { return std::strcpy(new char[std::strlen(text) + 1], text); }

// A new reference to the same column at another position.
SQLVTSCColumnRef *movedColumnRef(SQLVTSCColumnRef *ref, int column) {
    // A compnr reference must stay one and keep its generators, so the kind is tested before the
    // plain form is built. The old reference is left alone; SQLVTMapColumnIds deletes it,
    // copyColumns keeps it.
    if (SQLVTSCCompnrColumnRef *compnr = ref->AsCompnrColumnRef())
        return new SQLVTSCCompnrColumnRef(ref->GetLevel(), column, ref->GetColumnDescriptor(),
                                          &compnr->GetGenerators());
    return new SQLVTSCColumnRef(ref->GetLevel(), column, ref->GetColumnDescriptor());
}

// The referencing columns of a row, for a clear/unref key (constants reference nothing).
SQLVTSCRowValueConstr *copyColumns(SQLVTSCRowValueConstr *row) {
    // The key gets column references of its own because Build maps the key's row and the
    // condition's row separately, and mapping deletes the reference it replaces. A row of
    // constants gives an empty key.
    auto *copy = new SQLVTSCGenericRowValueConstr;
    for (Bool more = row->First(); more; more = row->Next()) {
        if (!row->GetCurrent()->IsColumnRef()) continue;
        auto *ref = static_cast<SQLVTSCColumnRef *>(row->GetCurrent());
        copy->Append(movedColumnRef(ref, ref->GetColumn()));
    }
    return copy;
}

// Translates a table's mode into the null treatment its scope entry carries. Auto has no
// translation and aborts, so createReferences must have resolved it before the final scope is
// built.
SQLVTNullSpec nullSpecOf(SQLUnrefMode mode) {
    switch (mode) {
        case SQL_UNREF_NONE:
        case SQL_UNREF_SKIP:
            return SQL_NULLSPEC_NONE;
        case SQL_UNREF_CLEAR:
            return SQL_NULLSPEC_1;
        case SQL_UNREF_SETUNREF:
            return SQL_NULLSPEC_2;
        case SQL_UNREF_CLEARUNREF:
            return SQL_NULLSPEC_3;
        default:
            SQL_ABORT("Unexpected unrefMode %d", static_cast<int>(mode));
    }
}

// The mode a further reference to a table leaves it with.
SQLUnrefMode combinedMode(SQLUnrefMode earlier, SQLUnrefMode mode) {
    // Skip wins over everything. Otherwise differing modes fall back to Clear: SetUnref then
    // ClearUnref gives Clear, while SetUnref twice stays SetUnref. ClearUnref twice also gives
    // Clear, and hop then drops the key made for the first reference. An earlier None takes over
    // the new mode.
    if (earlier == SQL_UNREF_SKIP || mode == SQL_UNREF_SKIP) return SQL_UNREF_SKIP;
    if (earlier == SQL_UNREF_CLEARUNREF) return SQL_UNREF_CLEAR;
    if (earlier != SQL_UNREF_NONE && earlier != mode) return SQL_UNREF_CLEAR;
    return mode;
}

// Being noreturn, it lets the callers use the row they have just tested without a further null
// check.
[[noreturn]] void unknownColumn(const char *name, int line) {
    throw SQLExSyntaxError("42I03", SQLString("Unknown column '") + name + "'", line);
}

}  // namespace

// Turns a name into column references at level 0, with positions counted from the table's offset:
// column 2 of a table at offset 10 becomes 12. A real column is tried before a pseudo column,
// which expands to its members in list order. The result is null when the name is neither, and
// otherwise belongs to the caller.
SQLVTSCRowValueConstr *SQLVTCreateRowValueConstr(const SQLVTTable *table, int offset, const char *name) {
    const SQLSchema *schema = table->GetSchema();
    std::unique_ptr<SQLVTSCRowValueConstr> row(new SQLVTSCGenericRowValueConstr);
    const int id = schema->GetColumnId(name);
    if (id >= 0) {
        row->Append(new SQLVTSCColumnRef(0, offset + id, schema->GetColumnDescriptor(id)));
        return row.release();
    }
    const intList *members = schema->GetPseudoColByName(name);
    if (!members) return nullptr;
    // First and Next move a cursor kept in the list itself, so walking it needs a non-const
    // reference although the members do not change.
    auto &list = const_cast<intList &>(*members);
    for (Bool more = list.First(); more; more = list.Next())
        row->Append(
            new SQLVTSCColumnRef(0, offset + list.GetCurrent(), schema->GetColumnDescriptor(list.GetCurrent())));
    return row.release();
}

// Moves the level 0 column references of a row to their new positions, replacing each one that
// falls into a mapped range. References of other levels belong to other scopes and stay as they
// are, as do positions outside the ranges.
void SQLVTMapColumnIds(SQLVTSCRowValueConstr *row, const std::vector<SQLVTRefersJoinTree::ColumnIdMapping> &mappings) {
    for (Bool more = row->First(); more; more = row->Next()) {
        if (!row->GetCurrent()->IsColumnRef()) continue;
        auto *ref = static_cast<SQLVTSCColumnRef *>(row->GetCurrent());
        if (ref->GetLevel() != 0) continue;
        for (const auto &m : mappings) {
            if (ref->GetColumn() < m.first || ref->GetColumn() > m.last) continue;
            row->SetCurrent(movedColumnRef(ref, ref->GetColumn() + m.delta));
            delete ref;
            // A position is moved once. With the ranges 0 to 2 by +3 and 3 to 5 by -3, column 1
            // becomes 4 and must not be sent back by the second range; the old reference is also
            // gone by now.
            break;
        }
    }
}

SQLVTRefersJoinTree::SQLVTRefersJoinTree(SQLVTMultiJoin *mj, SQLVTScope *s, SQLVTreeData *data, Bool clear,
                                         SQLVTWhereUsedMgr *w)
    : multiJoin(mj), scope(s), treeData(data), clearUnreferenced(clear), whereUsed(w) {}

SQLVTRefersJoinTree::~SQLVTRefersJoinTree() = default;

// A table covers the positions from its offset up to, but not including, offset plus column count:
// offset 3 with 2 columns covers 3 and 4. Hidden tables are searched too, and -1 means that no
// table has the position.
int SQLVTRefersJoinTree::findExposedTableByColumnId(int id) {
    for (int i = 0; i < multiJoin->NrItems(); ++i) {
        SQLPTTable *table = multiJoin->getPTTable(i);
        const int first = table->GetColumnIdOffset();
        if (id >= first && id < first + table->GetVTTable()->GetNumCols()) return i;
    }
    return -1;
}

// Hidden tables are passed over, so a reference cannot name as its target a table that was added
// for a path. The first matching correlation name wins; -1 means none.
int SQLVTRefersJoinTree::findExposedTableByName(const char *name) {
    for (int i = 0; i < multiJoin->NrItems(); ++i) {
        SQLPTTable *table = multiJoin->getPTTable(i);
        if (!table->IsHidden() && std::strcmp(table->GetCorrelationName(), name) == 0) return i;
    }
    return -1;
}

// Gives the index of the one table that the row's columns come from, or -1 for a row of constants.
// Mixed rows and columns of different tables are syntax errors. The row must not be empty, and its
// names must already be mapped to ids, since the lookup goes by position.
int SQLVTRefersJoinTree::findTableForRowValueConstr(SQLVTSCRowValueConstr *row) {
    const int line = row->GetLineNumber();
    auto mixed = [line]() {
        return SQLExSyntaxError("42I12", "Combined reference operand must contain only constants or only columns",
                                line);
    };
    row->First();
    if (!row->GetCurrent()->IsColumnRef()) {
        for (Bool more = row->First(); more; more = row->Next())
            if (!row->GetCurrent()->IsConstant()) throw mixed();
        return -1;
    }
    const int table = findExposedTableByColumnId(static_cast<SQLVTSCColumnRef *>(row->GetCurrent())->GetColumn());
    // The walk goes on from the first element, which has already supplied the table to compare
    // with.
    for (Bool more = row->Next(); more; more = row->Next()) {
        if (!row->GetCurrent()->IsColumnRef()) throw mixed();
        if (findExposedTableByColumnId(static_cast<SQLVTSCColumnRef *>(row->GetCurrent())->GetColumn()) != table)
            throw SQLExSyntaxError("42I13", "Columns in combined reference operand cannot be of different tables.",
                                   line);
    }
    return table;
}

// Finds the names under which the dictionary knows the referencing column. A constant has no
// column, so its names come from the FROM clause, if given, and are checked against the
// dictionary; a column reference must not have that clause. An empty column name tells
// createReferences to skip the dictionary lookup.
void SQLVTRefersJoinTree::findForeignKeyName(int from, SQLVTSCRowValueConstr *row, const SQLVTSCIdentifier *fk,
                                             std::string *table, std::string *column) {
    table->clear();
    column->clear();
    if (from < 0) {
        if (!fk) return;
        const int line = fk->GetLineNumber();
        if (!fk->GetQualifier())
            throw SQLExSyntaxError("42I70", SQLString("Invalid reference FROM clause element '") + fk->GetText() + "'",
                                   line);
        const _dd_table *dd = ddtable(fk->GetQualifier());
        if (!dd)
            throw SQLExSyntaxError(
                "42I04", SQLString("Unknown table '") + fk->GetQualifier() + "' in reference FROM clause", line);
        if (!ddcolumn_by_ddtable(dd, fk->GetName()))
            throw SQLExSyntaxError("42I03",
                                   SQLString("Unknown column '") + fk->GetName() + "' in reference FROM clause", line);
        *table = fk->GetQualifier();
        *column = fk->GetName();
        return;
    }
    if (fk)
        throw SQLExSyntaxError(
            "42I70", SQLString("Reference FROM clause '") + fk->GetText() + "' used with non-constant reference",
            fk->GetLineNumber());
    *table = multiJoin->getPTTable(from)->GetBaseName();
    // A row of several columns has a single name only if it came from a pseudo column; otherwise
    // the column name stays empty.
    if (row->NrElements() == 1) {
        row->First();
        *column = static_cast<SQLVTSCColumnRef *>(row->GetCurrent())->GetColumnDescriptor()->name;
    } else if (row->GetType() == SQL_RVC_PSEUDO_COLUMN) {
        *column = static_cast<SQLVTSCImplicitRowValueConstr *>(row)->GetPseudoColumnName();
    }
}

// Records one equality between a referencing row and a key of the target, either as an outer join
// reference or as part of the skip filter. It takes ownership of both rows. The first mode is what
// the target table is left with; predicateMode is the one written in the predicate and alone
// chooses between join and filter.
void SQLVTRefersJoinTree::hop(int from, int to, SQLUnrefMode mode, SQLUnrefMode predicateMode,
                              SQLVTSCRowValueConstr *referencing, SQLVTSCRowValueConstr *key) {
    std::unique_ptr<SQLVTSCRowValueConstr> r(referencing), k(key);
    SQLPTTable *target = multiJoin->getPTTable(to);
    target->SetUnrefMode(mode);
    // A key left by an earlier reference must go once the combined mode is no longer ClearUnref.
    if (mode != SQL_UNREF_CLEARUNREF) target->SetClearUnrefKey(RefPtr<SQLVTClearUnrefKey>());
    // Rows of different length are compared over their common prefix: two referencing columns
    // against a key of three use the key's first two. The referencing row is cut before
    // copyColumns, so the clear/unref key holds just the compared columns.
    const int n = r->NrElements() < k->NrElements() ? r->NrElements() : k->NrElements();
    r->Truncate(n);
    if (mode == SQL_UNREF_CLEARUNREF)
        target->SetClearUnrefKey(
            RefPtr<SQLVTClearUnrefKey>(new SQLVTClearUnrefKey(keyCounter++, copyColumns(r.get()))));
    k->Truncate(n);
    // These are borrowed pointers into the condition, kept so that Build can renumber the columns
    // after the tables have been reordered.
    std::vector<SQLVTSCRowValueConstr *> rows{r.get(), k.get()};
    std::unique_ptr<SQLVTSCSearchCond> condition(new SQLVTSCComparison(r.get(), SQL_OP_EQ, k.get()));
    r.release();
    k.release();
    // The target's combined mode would be wrong here: another predicate may have set it to Skip
    // while this one still asks for an outer join.
    if (predicateMode != SQL_UNREF_SKIP) {
        references.emplace_back(new SQLPTReference(from, to, condition.get(), SQL_UNREF_CLEAR, rows));
        condition.release();
        return;
    }
    // Skip conditions of different predicates are joined by AND into one filter, which Build puts
    // above the finished tree.
    skip.reset(skip ? new SQLVTSCAnd(skip.release(), condition.release()) : condition.release());
    skipRows.insert(skipRows.end(), rows.begin(), rows.end());
}

// Breaks one predicate into a chain of hops. For a.x referring to c through the path element b.y,
// the hops are a.x = b._index1 and b.y = c._index1, with b added as a hidden table. The
// referencing row is extracted from the predicate, so a predicate can be processed just once.
void SQLVTRefersJoinTree::createReferences(SQLVTSCRefers *predicate) {
    std::unique_ptr<SQLVTSCRowValueConstr> row(predicate->ExtractReferencing());
    row->MapColumnNamesToIds(scope, treeData, 0, whereUsed);
    int from = findTableForRowValueConstr(row.get());
    std::string fkTable, fkColumn;
    findForeignKeyName(from, row.get(), predicate->GetForeignKey(), &fkTable, &fkColumn);

    const pSQLVTSCIdentifierDelArray *path = predicate->GetPath();
    for (int i = 0; path && i < path->NrElements(); ++i) {
        const SQLVTSCIdentifier *element = path->Get(i);
        const int line = element->GetLineNumber();
        SQLVTTable *table;
        try {
            table = new SQLVTTable(copyText(element->GetQualifier()), nullptr, false);
        } catch (const SQLSchemaExNotExists &) {
            throw SQLExSyntaxError("42I04", SQLString("Unknown table '") + element->GetQualifier() + "'", line);
        }
        // Guards the table node until the hidden table has taken it over.
        std::unique_ptr<SQLVTTable> owned(table);
        table->InitializeCompnr(treeData);
        table->SetLineNumber(line);
        auto *hidden = new SQLPTTable(table, true);
        owned.release();
        const int at = multiJoin->AddTableReference(hidden, false);
        const int offset = hidden->GetColumnIdOffset();
        std::unique_ptr<SQLVTSCRowValueConstr> key(SQLVTCreateRowValueConstr(table, offset, "_index1"));
        if (!key) unknownColumn((std::string(element->GetQualifier()) + "._index1").c_str(), line);
        std::unique_ptr<SQLVTSCRowValueConstr> next(SQLVTCreateRowValueConstr(table, offset, element->GetName()));
        if (!next) unknownColumn(element->GetText(), line);
        // A path table gets mode Clear whatever the predicate says; the predicate's own mode
        // applies to the final target. For a Skip predicate this hop goes into the filter as well.
        hop(from, at, SQL_UNREF_CLEAR, predicate->GetUnrefMode(), row.release(), key.release());
        // The path table now becomes the referring side, and its column is the one to look up in
        // the dictionary for a last hop of mode Auto.
        from = at;
        fkTable = element->GetQualifier();
        fkColumn = element->GetName();
        row = std::move(next);
    }

    const SQLVTSCIdentifier *to = predicate->GetReferencedColumn();
    const int line = to->GetLineNumber();
    // An unqualified "t" means table t by its _index1, while "t.k" means table t by index or
    // column k.
    const char *tableName = to->GetQualifier() ? to->GetQualifier() : to->GetText();
    const char *index = to->GetQualifier() ? to->GetName() : nullptr;
    const int target = findExposedTableByName(tableName);
    if (target < 0) throw SQLExSyntaxError("42I04", SQLString("Unknown table '") + tableName + "'", line);
    SQLPTTable *targetTable = multiJoin->getPTTable(target);
    std::unique_ptr<SQLVTSCRowValueConstr> key(SQLVTCreateRowValueConstr(
        targetTable->GetVTTable()->AsVTTable(), targetTable->GetColumnIdOffset(), index ? index : "_index1"));
    if (!key) unknownColumn(to->GetText(), line);
    SQLUnrefMode mode = predicate->GetUnrefMode();
    if (mode == SQL_UNREF_AUTO) {
        SQLUnrefMode fromDictionary = SQL_UNREF_NONE;
        if (!fkColumn.empty())
            fromDictionary = SQLVTUnrefModeFromDD(fkTable.c_str(), fkColumn.c_str(), targetTable->GetBaseName(), index);
        mode = fromDictionary != SQL_UNREF_NONE ? fromDictionary : SQL_UNREF_SETUNREF;
    }
    // When unreferenced columns are not to be cleared, modes other than Skip become Clear, so hop
    // builds no clear/unref key. This comes before the combination so that the table's stored mode
    // follows the same rule.
    if (!clearUnreferenced && mode != SQL_UNREF_SKIP) mode = SQL_UNREF_CLEAR;
    mode = combinedMode(targetTable->GetUnrefMode(), mode);
    hop(from, target, mode, predicate->GetUnrefMode(), row.release(), key.release());
}

void SQLVTRefersJoinTree::createReferences() {
    pSQLVTSCRefersArray *predicates = multiJoin->GetReferences();
    for (int i = 0; i < predicates->NrElements(); ++i) createReferences((*predicates)[i]);
}

// Leaves each referenced table with a single reference and feeds the graph with an edge from the
// referring to the referenced table. Constant references add no edge, having no referring table.
// Skip conditions are not in this list, so they neither affect the order nor raise 42I18.
void SQLVTRefersJoinTree::orderReferences(Graph *graph) {
    for (auto &slot : references) {
        SQLPTReference *r = slot.get();
        SQLPTTable *target = multiJoin->getPTTable(r->GetReferenced());
        SQLPTReference *earlier = target->GetReference();
        if (!earlier) {
            target->SetReference(r);
            if (!r->IsConstantOuterJoin()) graph->AddEdge(r->GetReferring(), r->GetReferenced());
            continue;
        }
        // A table is joined once, so its references must share one referring table. Two of them
        // from the same table are merged into one with both conditions, and the edge added for the
        // first serves both.
        if (earlier->GetReferring() != r->GetReferring())
            throw SQLExSyntaxError(
                "42I18", SQLString("Table '") + target->GetCorrelationName() + "' is referred to by different tables",
                0);
        // The list is copied before the slot is replaced, which destroys r. The row pointers stay
        // valid because the conditions owning them move into the new AND.
        std::vector<SQLVTSCRowValueConstr *> rows = r->GetRows();
        rows.insert(rows.end(), earlier->GetRows().begin(), earlier->GetRows().end());
        SQLVTSCSearchCond *mine = r->ExtractJoinCond();
        std::unique_ptr<SQLVTSCSearchCond> both(new SQLVTSCAnd(mine, earlier->ExtractJoinCond()));
        slot.reset(new SQLPTReference(r->GetReferring(), r->GetReferenced(), both.release(), SQL_UNREF_CLEAR, rows));
        target->SetReference(slot.get());
    }
}

SQLVTScopeLevel *SQLVTRefersJoinTree::createScope(Bool exposedOnly) {
    auto *level = new SQLVTTableScopeLevel(true);
    for (int i = 0; i < multiJoin->NrItems(); ++i) {
        SQLPTTable *table = multiJoin->getPTTable(i);
        if (exposedOnly && table->IsHidden()) continue;
        // The modes and keys are read at the time of the call, so a level built before
        // createReferences does not show what the predicates set.
        const SQLVTNullSpec nulls = clearUnreferenced ? nullSpecOf(table->GetUnrefMode()) : SQL_NULLSPEC_NONE;
        level->AddExposedTable(table->GetVTTable()->AsVTTable(), table->GetColumnIdOffset(), nulls,
                               table->GetClearUnrefKey());
    }
    return level;
}

// Resolves the predicates, sorts the tables so that a referring table comes before those it refers
// to, and builds a left-deep join tree in that order. On success the scope level pushed here stays
// on the scope, and the caller owns the returned tree.
SQLVTNode *SQLVTRefersJoinTree::Build() {
    for (int i = 0; i < multiJoin->NrItems(); ++i) {
        SQLPTTable *table = multiJoin->getPTTable(i);
        if (!table || !table->IsTableName())
            throw SQLExUnsupported(SQLString("REFERS TO predicates beside explicit joins or derived tables"));
    }
    // This level serves to resolve the predicates' column names. It is built before
    // createReferences adds the path tables and so does not contain them.
    scope->Push(createScope(false));
    createReferences();
    // The graph is sized after createReferences because path tables add items to the multi join.
    Graph graph(multiJoin->NrItems());
    orderReferences(&graph);
    std::unique_ptr<intList> order;
    try {
        order.reset(graph.TopSort());
    } catch (const GraphExCycle &) {
        throw SQLExSyntaxError("42I17", "Cycle in REFERS TO predicates", 0);
    }

    std::unique_ptr<SQLVTNode> tree;
    std::vector<ColumnIdMapping> moved;
    int offset = 0;
    for (Bool more = order->First(); more; more = order->Next()) {
        SQLPTTable *table = multiJoin->getPTTable(order->GetCurrent());
        const int current = table->GetColumnIdOffset();
        const int nrCols = table->GetVTTable()->GetNumCols();
        // Each entry maps a table's old positions to its new ones. With a of 3 columns at 0 and b
        // of 2 at 3, the order b, a records 3 to 4 by -3 and then 0 to 2 by +2.
        if (offset != current) moved.push_back({current, current + nrCols - 1, offset - current});
        auto *vt = table->ExtractVTTable()->AsVTTable();
        vt->SetTreeData(treeData);
        std::unique_ptr<SQLVTNode> node(new SQLVTMultiCompnrUnion(vt));
        SQLPTReference *reference = table->GetReference();
        if (reference && reference->IsConstantOuterJoin()) {
            // This condition is evaluated inside the table's own node, below any join, so its
            // columns count from 0 rather than from the new offset: a table at 5 with 3 columns
            // maps 5 to 7 onto 0 to 2.
            if (current != 0)
                for (SQLVTSCRowValueConstr *row : reference->GetRows())
                    SQLVTMapColumnIds(row, {{current, current + nrCols - 1, -current}});
            node.reset(new SQLVTConstLeftOuterJoin(node.release(), reference->ExtractJoinCond()));
            // The reference's condition already sits in the node, so the join with the earlier
            // tables needs none.
            if (tree) node.reset(new SQLVTJoin(SQL_INNER_JOIN, tree.release(), node.release(), nullptr));
            tree = std::move(node);
        } else if (tree) {
            // The referring table was placed in an earlier round and this one has just been
            // recorded, so the ranges gathered so far cover both sides of the condition.
            if (reference)
                for (SQLVTSCRowValueConstr *row : reference->GetRows()) SQLVTMapColumnIds(row, moved);
            tree.reset(new SQLVTJoin(reference ? SQL_LEFT_OUTER_JOIN : SQL_INNER_JOIN, tree.release(), node.release(),
                                     reference ? reference->ExtractJoinCond() : nullptr));
        } else {
            tree = std::move(node);
        }
        // The key has its own copies of the referencing columns, which must follow their table
        // just as the condition's columns do.
        if (table->GetUnrefMode() == SQL_UNREF_CLEARUNREF && table->GetClearUnrefKey().Get())
            SQLVTMapColumnIds(table->GetClearUnrefKey()->GetRow(), moved);
        // The old offset was needed for the mappings above; the call sets the new one and returns
        // where the next table starts.
        offset = table->SetColumnIdOffset(offset);
    }
    // Skip conditions add no edges and may involve a table placed late, so they are renumbered
    // once the mappings are complete. As a filter on top, they drop rows whose reference finds no
    // match.
    if (skip) {
        for (SQLVTSCRowValueConstr *row : skipRows) SQLVTMapColumnIds(row, moved);
        tree.reset(new SQLVTFilter(tree.release(), skip.release()));
    }
    // The new level replaces the one used for resolving: it has the new offsets, the final modes
    // and keys, and no hidden tables. It must be built after the loop, which sets the offsets.
    delete scope->Pop();
    scope->Push(createScope(true));
    return tree.release();
}
