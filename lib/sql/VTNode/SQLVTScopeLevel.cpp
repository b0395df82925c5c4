// Name lookup in the scope levels: tables of a FROM clause, output columns, derived tables
// and join pairs, with their ambiguity errors.
#include "sql/VTNode/SQLVTScopeLevel.h"

#include <cstring>

#include "sql/Abort/SQLAbort.h"
#include "sql/Exception/SQLException.h"
#include "sql/Schema/SQLSchema.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTSC/SQLVTSCValueExpr.h"

namespace {
// Resolves column, pseudo column and table names to positions by passing a request down a tree of
// levels. Leaves search their own tables or output columns; a join pair asks its inputs and moves
// the right one's positions behind the left one's, while a derived table asks its inner level and
// puts its alias on the answer. Competing column hits generally raise 42I02, and no hit is a false
// return. Pseudo column positions are handed out as a pointer into the answering level's scratch
// vector, so they must be read before that level's next pseudo column lookup.
[[noreturn]] void ambiguous(const char *qualifier, const char *name) {
    throw SQLException("42I02", 0,
                       SQLString("Ambiguous column reference '") + SQLVTQualifiedName(qualifier, name).c_str() + "'");
}

// Stands in for the deleted assignment operator, so a field added to SQLVTColumnInfo must be added
// here too. The target is cleared first because generators are appended; from and to must
// therefore be different objects. The pseudoCols pointer is shared, not the array behind it.
void copyInfo(const SQLVTColumnInfo &from, SQLVTColumnInfo *to) {
    to->Clear();
    to->kind = from.kind;
    to->column = from.column;
    to->nrPseudoCols = from.nrPseudoCols;
    to->pseudoCols = from.pseudoCols;
    to->correlationName = from.correlationName;
    to->pseudoColName = from.pseudoColName;
    to->descriptor = from.descriptor;
    to->AddCompnrSetGenerators(&from.generators);
    to->baseTable = from.baseTable;
    to->baseColumnName = from.baseColumnName;
    to->fromTable = from.fromTable;
    to->levelDistance = from.levelDistance;
    to->nullSpec = from.nullSpec;
    to->key = from.key;
}

// A null on either side counts as different, even when both are null.
Bool same(const char *a, const char *b) { return a && b && std::strcmp(a, b) == 0; }
}  // namespace

std::string SQLVTQualifiedName(const char *qualifier, const char *name) {
    return qualifier ? std::string(qualifier) + "." + name : std::string(name);
}

// A non-null argument only selects the message; both paths throw, so info is never filled.
void SQLVTScopeLevel::GetAggregateInfo(RefPtr<SQLVTSCValueExpr> argument, SQLSetFuncSpec, SQLVTColumnInfo *) {
    (void)argument;
    // The caller gives the error the argument's line (COUNT(*) has none).
    if (argument.Get()) throw SQLException("42I21", 0, "Aggregate function cannot be applied to a non grouped query'");
    throw SQLException("42I21", 0, "COUNT(*) cannot be applied to a non grouped query'");
}

// FROM-clause tables.

const char *SQLVTExposedTable::GetCorrelationName() const { return table->GetExposedName(); }

void SQLVTTableScopeLevel::AddExposedTable(SQLVTTable *table, int offset, SQLVTNullSpec nulls,
                                           RefPtr<SQLVTClearUnrefKey> key) {
    // Tables are kept in the order they are added, which is also their index for
    // GetTableInfoByPos().
    tables.push_back(SQLVTExposedTable{table, offset, nulls, key});
    // The width is the highest end of any table, not a sum: 3 columns at offset 0 and 2 columns at
    // offset 3 give 5, in whichever order they are added.
    if (offset + table->GetNumCols() > numCols) numCols = offset + table->GetNumCols();
}

// Turns a table's own column id into an answer in level positions: id 1 in a table at offset 3
// becomes column 4. The id must be valid, as the descriptor is dereferenced for the name.
// fromTable stays false here; the callers set it.
void SQLVTTableScopeLevel::fillColumn(const SQLVTExposedTable &exposed, int id, SQLVTColumnInfo *info) const {
    info->Clear();
    info->kind = 0;
    info->correlationName = exposed.GetCorrelationName();
    info->column = id + exposed.offset;
    info->descriptor = exposed.table->GetColumnDescriptor(id);
    if (exposed.table->IsCompnrColumn(id)) info->generators.Append(exposed.table);
    info->baseTable = exposed.table;
    info->baseColumnName = info->descriptor->name;
    info->nullSpec = exposed.nullSpec;
    info->key = exposed.key;
}

// Answers a pseudo column as a set of real column positions. Both early exits come before scratch
// and info are touched, so a miss leaves an earlier answer's positions intact, which the search
// loops over several tables rely on.
Bool SQLVTTableScopeLevel::pseudoColumnOf(const SQLVTExposedTable &exposed, const char *name, SQLVTColumnInfo *info) {
    if (!allowPseudo) return false;
    const intList *ids = exposed.table->GetSchema()->GetPseudoColByName(name);
    if (!ids) return false;
    scratch.clear();
    auto &list = const_cast<intList &>(*ids);
    // The schema's ids count within the table: ids 0 and 2 at offset 3 become 3 and 5.
    for (Bool more = list.First(); more; more = list.Next()) scratch.push_back(list.GetCurrent() + exposed.offset);
    info->Clear();
    info->kind = 1;
    info->correlationName = exposed.GetCorrelationName();
    // Keeps the caller's pointer, so the name must outlive the answer.
    info->pseudoColName = name;
    info->nrPseudoCols = static_cast<int>(scratch.size());
    // Taken only after the last push_back, since a growing vector may move its storage.
    info->pseudoCols = scratch.data();
    info->baseTable = exposed.table;
    info->nullSpec = exposed.nullSpec;
    info->key = exposed.key;
    return true;
}

// An unqualified name is searched in all tables, and a second hit is an error. A qualified one
// stops after the first table that matches both qualifier and column; a table with the right
// exposed name but no such column does not end the search. Within one table a real column hides a
// pseudo column of the same name. info is written only on a hit.
Bool SQLVTTableScopeLevel::GetColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) {
    Bool found = false;
    for (const SQLVTExposedTable &exposed : tables) {
        if (qualifier) {
            if (found) break;
            if (std::strcmp(exposed.GetCorrelationName(), qualifier) != 0) continue;
        }
        const int id = exposed.table->GetColumnId(name);
        SQLVTColumnInfo candidate;
        Bool match = false;
        if (id >= 0) {
            fillColumn(exposed, id, &candidate);
            match = true;
        } else {
            match = pseudoColumnOf(exposed, name, &candidate);
        }
        if (!match) continue;
        if (found) ambiguous(qualifier, name);
        copyInfo(candidate, info);
        found = true;
    }
    // Set for pseudo columns as well, unlike in GetPseudoColumnInfo(), which leaves it false.
    if (found) info->fromTable = true;
    return found;
}

Bool SQLVTTableScopeLevel::GetPseudoColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) {
    Bool found = false;
    for (const SQLVTExposedTable &exposed : tables) {
        if (qualifier && std::strcmp(exposed.GetCorrelationName(), qualifier) != 0) continue;
        SQLVTColumnInfo candidate;
        if (!pseudoColumnOf(exposed, name, &candidate)) continue;
        // Only an unqualified name can get here, because a qualified search leaves the loop at its
        // first hit.
        if (found) ambiguous(nullptr, name);
        copyInfo(candidate, info);
        found = true;
        if (qualifier) break;
    }
    return found;
}

// These tables are not grouped, so finding the column is the error and false means that it is not
// here. An ambiguous name raises 42I02 from the lookup before 42I21 can be thrown.
Bool SQLVTTableScopeLevel::GetGroupedTableColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) {
    if (GetColumnInfo(qualifier, name, info))
        throw SQLException("42I21", 0,
                           SQLString("Aggregate function applied to column '") +
                               SQLVTQualifiedName(qualifier, name).c_str() +
                               "', which is not a column of a grouped table.");
    return false;
}

const SQLVTExposedTable *SQLVTTableScopeLevel::tableAt(int column) const {
    // The range is half open: with 3 columns at offset 0 and 2 at offset 3, column 3 belongs to
    // the second table. A table without columns cannot match, and a position in a gap between
    // tables gives null.
    for (const SQLVTExposedTable &exposed : tables)
        if (column >= exposed.offset && column < exposed.offset + exposed.table->GetNumCols()) return &exposed;
    return nullptr;
}

const SQLColumnDescriptor *SQLVTTableScopeLevel::GetColumnDescriptor(int column) const {
    const SQLVTExposedTable *exposed = tableAt(column);
    return exposed ? exposed->table->GetColumnDescriptor(column - exposed->offset) : nullptr;
}

void SQLVTTableScopeLevel::GetColumnInfoByPos(int column, SQLVTColumnInfo *info) const {
    const SQLVTExposedTable *exposed = tableAt(column);
    // Unlike GetColumnDescriptor(), which answers null for an unknown position, this lookup treats
    // it as a program error.
    if (!exposed) SQL_ABORT("SQLVTTableScopeLevel::GetColumnInfoByPos(): ColumnNr %d not found", column);
    fillColumn(*exposed, column - exposed->offset, info);
    info->fromTable = true;
}

void SQLVTTableScopeLevel::GetColumnNullSpec(int, SQLVTNullSpec *, RefPtr<SQLVTClearUnrefKey> *) {
    SQL_ABORT("SQLVTTableScopeLevel::GetColumnNullSpec() called");
}

// The first table with the name answers; a second one with the same exposed name is not reported.
Bool SQLVTTableScopeLevel::GetTableInfo(const char *name, SQLVTTableInfo *info) {
    for (const SQLVTExposedTable &exposed : tables) {
        if (std::strcmp(exposed.GetCorrelationName(), name) != 0) continue;
        *info = SQLVTTableInfo{exposed.table, nullptr, exposed.offset, 0, false, exposed.nullSpec, exposed.key};
        return true;
    }
    return false;
}

void SQLVTTableScopeLevel::GetTableInfoByPos(int table, SQLVTTableInfo *info) {
    // The index is not checked and must lie between 0 and GetNumTables() - 1.
    const SQLVTExposedTable &exposed = tables[static_cast<size_t>(table)];
    *info = SQLVTTableInfo{exposed.table, nullptr, exposed.offset, 0, false, exposed.nullSpec, exposed.key};
}

// Output columns.

SQLVTExposedColumn::SQLVTExposedColumn(const char *c, const SQLColumnDescriptor *d, int n, const SQLVTTable *b,
                                       const char *bn, SQLVTNullSpec s, RefPtr<SQLVTClearUnrefKey> k, SQLVTTable *g)
    : correlationName(c), descriptor(d), column(n), baseTable(b), baseColumnName(bn), nullSpec(s), key(k) {
    // A null generator leaves the list empty, so readers of the list do not meet null entries from
    // here.
    if (g) generators.Append(g);
}

// Written out because the generator list is rebuilt entry by entry; the vector of exposed columns
// needs this copy when it takes in or moves its elements. A new field must be added to the
// initializers as well.
SQLVTExposedColumn::SQLVTExposedColumn(const SQLVTExposedColumn &o)
    : correlationName(o.correlationName),
      descriptor(o.descriptor),
      column(o.column),
      baseTable(o.baseTable),
      baseColumnName(o.baseColumnName),
      nullSpec(o.nullSpec),
      key(o.key) {
    SQLVTCopyTableList(&o.generators, &generators);
}

void SQLVTColumnScopeLevel::fill(const SQLVTExposedColumn &c, int position, SQLVTColumnInfo *info) const {
    info->Clear();
    info->correlationName = c.correlationName;
    info->descriptor = c.descriptor;
    // The answer carries the index in this level, not the column number stored in the exposed
    // column. kind and fromTable keep the 0 and false that Clear() gave them.
    info->column = position;
    info->AddCompnrSetGenerators(&c.generators);
    info->baseTable = c.baseTable;
    info->baseColumnName = c.baseColumnName;
    info->nullSpec = c.nullSpec;
    info->key = c.key;
}

// Searches the output columns, then the pseudo columns of the inner level. The loop runs to the
// end even after a hit, to notice duplicates.
Bool SQLVTColumnScopeLevel::GetColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) {
    const SQLVTExposedColumn *match = nullptr;
    for (size_t i = 0; i < columns.size(); ++i) {
        const SQLVTExposedColumn &c = columns[i];
        if (qualifier && !same(c.correlationName, qualifier)) continue;
        if (!same(c.descriptor->name, name)) continue;
        if (match) {
            // The same base column listed twice is no conflict: with t.a at positions 0 and 2 the
            // later one wins and the answer is column 2. If t.a and u.a are both exposed, plain a
            // raises 42I02. Columns with an empty correlation name are never taken as equal.
            const Bool sameBase = c.correlationName[0] != '\0' && same(c.correlationName, match->correlationName) &&
                                  c.baseTable && match->baseTable &&
                                  same(c.baseTable->GetName(), match->baseTable->GetName()) &&
                                  same(c.baseColumnName, match->baseColumnName);
            if (!sameBase) ambiguous(qualifier, name);
        }
        match = &c;
        fill(c, static_cast<int>(i), info);
    }
    if (!match) return GetPseudoColumnInfo(qualifier, name, info);
    // A separate answer keeps info from being overwritten while checking whether the name is also
    // a pseudo column, which would make it ambiguous.
    SQLVTColumnInfo pseudo;
    if (GetPseudoColumnInfo(qualifier, name, &pseudo)) ambiguous(qualifier, name);
    return true;
}

// Translates the inner level's pseudo column into this level's positions. It exists here only if
// all its parts are exposed: with innerToOuter {2, -1, 0}, inner columns 0 and 2 become 2 and 0,
// while a set that contains column 1 is not found.
Bool SQLVTColumnScopeLevel::GetPseudoColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) {
    if (!inner) return false;
    SQLVTColumnInfo innerInfo;
    if (!inner->GetPseudoColumnInfo(qualifier, name, &innerInfo)) return false;
    scratch.clear();
    for (int i = 0; i < innerInfo.nrPseudoCols; ++i) {
        const int c = innerInfo.pseudoCols[i];
        const int mapped =
            c >= 0 && c < static_cast<int>(innerToOuter.size()) ? innerToOuter[static_cast<size_t>(c)] : -1;
        // Leaves before info is written, so a partly exposed pseudo column does not disturb the
        // caller's answer.
        if (mapped < 0) return false;
        scratch.push_back(mapped);
    }
    copyInfo(innerInfo, info);
    // copyInfo() brought over the pointer to the inner level's positions; it must be replaced by
    // the translated ones. The count stays right because the loop pushed one entry for each inner
    // position.
    info->pseudoCols = scratch.data();
    info->fromTable = false;
    return true;
}

const SQLColumnDescriptor *SQLVTColumnScopeLevel::GetColumnDescriptor(int column) const {
    // No range check here or in the two lookups that follow: column must lie between 0 and
    // GetNumCols() - 1.
    return columns[static_cast<size_t>(column)].descriptor;
}

void SQLVTColumnScopeLevel::GetColumnInfoByPos(int column, SQLVTColumnInfo *info) const {
    fill(columns[static_cast<size_t>(column)], column, info);
}

void SQLVTColumnScopeLevel::GetColumnNullSpec(int column, SQLVTNullSpec *nulls, RefPtr<SQLVTClearUnrefKey> *key) {
    *nulls = columns[static_cast<size_t>(column)].nullSpec;
    *key = columns[static_cast<size_t>(column)].key;
}

Bool SQLVTColumnScopeLevel::GetTableInfo(const char *, SQLVTTableInfo *) {
    // An output column level reports 0 tables, so asking it for one is a program error, not a
    // miss.
    SQL_ABORT("SQLVTColumnScopeLevel::GetTableInfo() called");
}

void SQLVTColumnScopeLevel::GetTableInfoByPos(int, SQLVTTableInfo *) {
    SQL_ABORT("SQLVTColumnScopeLevel::GetTableInfoByPos() called");
}

// Derived tables.

Bool SQLVTDerivedTableScopeLevel::GetColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) {
    // Compares text, as correlationName is a std::string. Without a qualifier the alias plays no
    // part.
    if (qualifier && correlationName != qualifier) return false;
    // The inner search gets no qualifier, because names used inside the derived table are hidden
    // behind its alias. A pseudo column is rejected after info was already filled, so info means
    // nothing when the result is false.
    if (!inner->GetColumnInfo(nullptr, name, info) || info->kind == 1) return false;
    // Points into this level's own string, so the answer must not outlive the level.
    info->correlationName = correlationName.c_str();
    return true;
}

Bool SQLVTDerivedTableScopeLevel::GetGroupedTableColumnInfo(const char *qualifier, const char *name,
                                                            SQLVTColumnInfo *info) {
    // The alias and pseudo column rules of GetColumnInfo() apply, so a name it refuses gives false
    // here instead of 42I21.
    if (GetColumnInfo(qualifier, name, info))
        throw SQLException("42I21", 0,
                           SQLString("Aggregate function applied to column '") +
                               SQLVTQualifiedName(qualifier, name).c_str() +
                               "', which is not a column of a grouped table.");
    return false;
}

void SQLVTDerivedTableScopeLevel::GetColumnInfoByPos(int column, SQLVTColumnInfo *info) const {
    inner->GetColumnInfoByPos(column, info);
    info->correlationName = correlationName.c_str();
}

Bool SQLVTDerivedTableScopeLevel::GetTableInfo(const char *name, SQLVTTableInfo *info) {
    if (correlationName != name) return false;
    // The position is ignored, since a derived table counts as exactly one table.
    GetTableInfoByPos(0, info);
    return true;
}

// A null table together with a derivedLevel marks the answer as a derived table. The level pointer
// is only lent; this object still owns it.
void SQLVTDerivedTableScopeLevel::GetTableInfoByPos(int, SQLVTTableInfo *info) {
    *info = SQLVTTableInfo{
        nullptr, inner.get(), 0, 0, false, SQL_NULLSPEC_NONE, RefPtr<SQLVTClearUnrefKey>(), correlationName.c_str()};
}

// Join pairs.

SQLVTPairScopeLevel::SQLVTPairScopeLevel(SQLVTScopeLevel *l, SQLVTScopeLevel *r)
    : left(l),
      right(r),
      leftCols(l->GetNumCols()),
      rightCols(r->GetNumCols()),
      leftTables(l->GetNumTables()),
      rightTables(r->GetNumTables()) {}

// Moves a right-hand answer behind the left columns: with 3 left columns, right column 1 becomes
// 4. It must run once per answer, and only on answers from the right.
void SQLVTPairScopeLevel::shift(SQLVTColumnInfo *info) {
    info->column += leftCols;
    if (info->kind == 1) {
        // The positions belong to the level below and are read-only, so they are copied before
        // being moved. For 3 left columns {0, 2} becomes {3, 5}.
        scratch.assign(info->pseudoCols, info->pseudoCols + info->nrPseudoCols);
        for (int &c : scratch) c += leftCols;
        info->pseudoCols = scratch.data();
    }
}

Bool SQLVTPairScopeLevel::GetColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) {
    SQLVTColumnInfo leftInfo, rightInfo;
    const Bool onLeft = left->GetColumnInfo(qualifier, name, &leftInfo);
    // The right side is asked even after a hit on the left, since only that reveals an ambiguous
    // name.
    const Bool onRight = right->GetColumnInfo(qualifier, name, &rightInfo);
    if (onLeft && onRight) ambiguous(qualifier, name);
    if (onLeft) copyInfo(leftInfo, info);
    if (onRight) {
        copyInfo(rightInfo, info);
        shift(info);
    }
    return onLeft || onRight;
}

Bool SQLVTPairScopeLevel::GetPseudoColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) {
    SQLVTColumnInfo leftInfo, rightInfo;
    const Bool onLeft = left->GetPseudoColumnInfo(qualifier, name, &leftInfo);
    // A qualified hit on the left ends the search without asking the right side, so here the left
    // wins where GetColumnInfo() would raise 42I02.
    if (onLeft && qualifier && same(leftInfo.correlationName, qualifier)) {
        copyInfo(leftInfo, info);
        return true;
    }
    const Bool onRight = right->GetPseudoColumnInfo(qualifier, name, &rightInfo);
    if (onRight && qualifier && same(rightInfo.correlationName, qualifier)) {
        copyInfo(rightInfo, info);
        shift(info);
        return true;
    }
    // Reached by unqualified names, for which two hits are a conflict; the message therefore shows
    // the bare name.
    if (onLeft && onRight) ambiguous(nullptr, name);
    if (onLeft) copyInfo(leftInfo, info);
    if (onRight) {
        copyInfo(rightInfo, info);
        shift(info);
    }
    return onLeft || onRight;
}

// Both results are dropped: table and derived table levels report a found column by throwing, and
// that exception passes through. The left side is asked first, so its error comes first.
Bool SQLVTPairScopeLevel::GetGroupedTableColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) {
    left->GetGroupedTableColumnInfo(qualifier, name, info);
    right->GetGroupedTableColumnInfo(qualifier, name, info);
    return false;
}

const SQLColumnDescriptor *SQLVTPairScopeLevel::GetColumnDescriptor(int column) const {
    // With 3 left columns, column 2 goes to the left input and column 4 to the right one as its
    // column 1.
    return column < leftCols ? left->GetColumnDescriptor(column) : right->GetColumnDescriptor(column - leftCols);
}

void SQLVTPairScopeLevel::GetColumnInfoByPos(int column, SQLVTColumnInfo *info) const {
    if (column < leftCols) {
        left->GetColumnInfoByPos(column, info);
        return;
    }
    right->GetColumnInfoByPos(column - leftCols, info);
    // Moving the column number is enough, because the levels answer a position with a real column
    // and no pseudo column set.
    info->column += leftCols;
}

void SQLVTPairScopeLevel::GetColumnNullSpec(int column, SQLVTNullSpec *nulls, RefPtr<SQLVTClearUnrefKey> *key) {
    if (column < leftCols)
        left->GetColumnNullSpec(column, nulls, key);
    else
        right->GetColumnNullSpec(column - leftCols, nulls, key);
}

Bool SQLVTPairScopeLevel::GetTableInfo(const char *name, SQLVTTableInfo *info) {
    // The left input is asked first and ends the search, so a table name present on both sides
    // gives the left table without an error.
    if (left->GetTableInfo(name, info)) return true;
    if (!right->GetTableInfo(name, info)) return false;
    // offset counts columns, not tables, so it moves by leftCols.
    info->offset += leftCols;
    return true;
}

void SQLVTPairScopeLevel::GetTableInfoByPos(int table, SQLVTTableInfo *info) {
    if (table < leftTables) {
        left->GetTableInfoByPos(table, info);
        return;
    }
    // Two units are in play: with 2 tables and 5 columns on the left, table 3 is the right input's
    // table 1, and its offset grows by 5.
    right->GetTableInfoByPos(table - leftTables, info);
    info->offset += leftCols;
}
