// Resolution of the select list: every item becomes result columns with descriptors, and
// the outermost query records its select targets.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Abort/SQLAbort.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTProject.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTSelectList.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql/VTSC/SQLVTSCPseudoColumnRef.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"
#include "sql/VTSC/SQLVTSCStringFunctions.h"

namespace {

// Null stays null, which callers use for "no name". The copy comes from new[] and has to be freed
// with delete[].
char *CopyText(const char *text) {
    if (text == nullptr) return nullptr;
    char *copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    return copy;
}

// A result descriptor that owns a copy of its name.
SQLColumnDescriptor Named(SQLType type, unsigned length, int depth, const char *name, SQLTruthValue nullable) {
    // A missing name is stored as an empty string, and the star expansion of an enclosing query
    // recognises an unnamed column by that.
    return SQLColumnDescriptor(CopyText(name ? name : ""), type, length, false, SQL_VARIANCE_FIXED, nullable, depth,
                               true);
}

// Frees a new[]-allocated text at the end of a scope.
struct OwnedText {
    char *text;
    explicit OwnedText(char *t) : text(t) {}
    ~OwnedText() { delete[] text; }
    // Hands the text over to the caller; the null left behind makes the destructor's delete[] do
    // nothing.
    char *Release() {
        char *t = text;
        text = nullptr;
        return t;
    }
};

// A fresh identifier with the same reading as the one the grammar built.
SQLVTSCIdentifier *Duplicate(const SQLVTSCIdentifier *id) {
    // The select item keeps its own identifier, while resolution consumes the one it is given,
    // hence a fresh copy. Qualifier and name are passed as two parts only when the reading is
    // settled; otherwise the full text is used, which leaves the readings open.
    SQLVTSCIdentifier *copy;
    if (id->IsSingleReading() && id->GetQualifier())
        copy = new SQLVTSCIdentifier(new SQLVTSCIdentifier::String(id->GetQualifier()),
                                     new SQLVTSCIdentifier::String(id->GetName()));
    else
        copy = new SQLVTSCIdentifier(new SQLVTSCIdentifier::String(id->GetText()));
    copy->SetLineNumber(id->GetLineNumber());
    return copy;
}

// The one type of a select item's expression (42T26 when it has several).
SQLType ItemType(const SQLVTSCValueExpr *expr, int line) {
    SQLTypeSet types = expr->GetPossibleTypeSet();
    // The set is narrowed just when it holds integer or real; other sets must already come down to
    // one type or the item is refused.
    if (types.Contains(JSQL_INTEGER) || types.Contains(JSQL_REAL)) types.EliminateDowncastableTypes();
    SQLType type;
    if (!types.GetTheType(type))
        throw SQLExSyntaxError("42T26", SQLString("Value expression in SELECT clause has ambiguous type"), line);
    return type;
}

// The result descriptor of an expression: its one type, no known length, as deep as the
// array it yields (a CASE over array columns, a scalar subquery selecting one).
SQLColumnDescriptor ExpressionDescriptor(const SQLVTSCValueExpr *expr, const char *alias, int line) {
    // The depth is at least 1: an expression reporting array depth 0 gets 1, one yielding an array
    // of 4 gets 4.
    return Named(ItemType(expr, line), 0xFFFFFFFFu, std::max(1, expr->GetArrayDepth()), alias, TV_UNKNOWN);
}

// "table.column(index)" naming one element of an array column, or null.
char *ArrayElementTarget(SQLVTScope *scope, SQLVTSCValueExpr *expr) {
    // Must run before the expression is resolved, since it looks for a plain identifier with a
    // constant index. Element 3 of array column c in base table t gives "t.c(3)".
    SQLVTSCSubstrOrIndexing *element = expr->AsSubstrOrIndexing();
    if (!element || !element->GetSubject()->IsIdentifier() || !element->GetSecond()->IsIntegerConst()) return nullptr;
    SQLVTColumnInfo info;
    // A failed lookup is no error here; the caller simply gets no name, and resolving the
    // expression deals with the identifier afterwards.
    if (!scope->GetColumnInfo(element->GetSubject()->AsIdentifier(), &info, false)) return nullptr;
    // A depth of 1 means the column is no array, so the same syntax does not pick an array element
    // and gets no such name.
    if (info.kind != 0 || !info.baseTable || !info.descriptor || info.descriptor->depth <= 1) return nullptr;
    const std::string name = std::string(info.GetBaseTableName()) + "." + info.baseColumnName + "(" +
                             std::to_string(element->GetSecond()->AsIntegerConst()->GetValue()) + ")";
    return CopyText(name.c_str());
}

}  // namespace

// The child is resolved first, because the select items are looked up in the scope level it leaves
// behind. The result columns then replace that level, and the select list is dropped last.
SQLVTNode *SQLVTProject::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                             SQLVTWhereUsedMgr *whereUsed) {
    // The child gets the flags without the outermost bit, so a query nested below does not record
    // select targets of its own.
    mapChild(scope, treeData, flags & ~SQL_MAP_OUTERMOST, whereUsed);
    const Bool outermost = (flags & SQL_MAP_OUTERMOST) != 0;
    const int itemFlags = (distinct ? flags & ~(SQL_MAP_ML_WHOLE | SQL_MAP_BLOB) : flags) & ~SQL_MAP_OUTERMOST;
    // Both lists must exist before the first item, since adding columns appends to them and the
    // FOR UPDATE step reads the second one.
    if (outermost) {
        treeData->CreateSelectTargetList();
        treeData->CreateSelectStarTableList();
    }
    for (int i = 0; i < list->NrItems(); ++i) {
        SQLVTSelectItem *item = list->GetItem(i);
        OwnedText target(item->ExtractParameterName());
        if (target.text && !outermost)
            throw SQLExSyntaxError("42I73",
                                   SQLString("Unexpected select target '") + SQLString(target.text) + SQLString("'"),
                                   item->GetLineNumber());
        OwnedText alias(item->ExtractAliasName());
        switch (item->GetKind()) {
            case SQL_SI_STAR:
            case SQL_SI_TABLE_STAR: {
                // The table name of a qualified star may stand in the identifier's qualifier or,
                // without one, in its name. For a bare star it stays null, which matches the
                // tables of the scope without a name test.
                const char *qualifier =
                    item->GetKind() == SQL_SI_TABLE_STAR ? item->GetIdentifier()->GetQualifier() : nullptr;
                if (qualifier == nullptr && item->GetKind() == SQL_SI_TABLE_STAR)
                    qualifier = item->GetIdentifier()->GetName();
                Bool found = false;
                for (int t = 0; t < scope->GetNumTables(); ++t) {
                    SQLVTTableInfo info;
                    scope->GetTableInfoByPos(t, &info);
                    // A null table marks a derived table, which is matched by correlation name; a
                    // base table is matched by its exposed name.
                    if (info.table == nullptr) {
                        if (qualifier && std::strcmp(info.correlationName, qualifier) != 0) continue;
                        found = true;
                        addDerivedTableColumns(scope, treeData, itemFlags, whereUsed, info, outermost);
                        continue;
                    }
                    if (qualifier && std::strcmp(info.table->GetExposedName(), qualifier) != 0) continue;
                    found = true;
                    addTableColumns(scope, treeData, itemFlags, whereUsed, info, outermost, item->GetLineNumber());
                }
                // A qualified star has to match something. A bare star over an empty FROM list
                // adds no columns and raises nothing.
                if (qualifier && !found)
                    throw SQLExSyntaxError("42I04",
                                           SQLString("Unknown table '") + SQLString(qualifier) + SQLString("'"),
                                           item->GetLineNumber());
                break;
            }
            case SQL_SI_COLUMN:
                addColumnItem(scope, treeData, itemFlags, whereUsed, Duplicate(item->GetIdentifier()), alias.text,
                              outermost, target.text);
                break;
            case SQL_SI_EXPRESSION: {
                // The expression now belongs to this code and not to the item, so a failure before
                // addExpressionItem takes it over must delete it.
                SQLVTSCValueExpr *expr = item->ExtractValueExpr();
                if (outermost && (flags & SQL_MAP_SELECT_MODE) && !target.text && !alias.text) {
                    try {
                        target.text = ArrayElementTarget(scope, expr);
                    } catch (...) {
                        delete expr;
                        throw;
                    }
                }
                // The text has to be saved now, because resolution may put another node in the
                // identifier's place.
                if (!alias.text && (flags & SQL_MAP_QUOTED_ARRAY_INDEX) && expr->IsIdentifier())
                    alias.text = CopyText(expr->AsIdentifier()->GetText());
                addExpressionItem(scope, treeData, itemFlags, whereUsed, expr, alias.text);
                if (outermost) {
                    // The select target wins over the alias. With neither, a null name is recorded
                    // and the second argument says that no name was given.
                    const char *name = target.text ? target.text : alias.text;
                    treeData->AddSelectTarget(CopyText(name), name == nullptr);
                }
                break;
            }
            default:
                SQL_ABORT("Unexpected select item type: %d", static_cast<int>(item->GetKind()));
        }
    }
    // These columns come after the written items, so the positions of the select items do not
    // shift.
    if (outermost) completeForUpdateTables(scope, treeData, itemFlags, whereUsed);
    exposeResultColumns(scope);
    // This waits until the items are resolved, because an aggregate among them decides whether the
    // group below stays.
    removeNotDefinitiveGroupChild();
    delete list;
    list = nullptr;
    keys.clear();
    return this;
}

// Swaps the child's level for one that knows the result columns. innerToOuter gives the result
// position of a child column, or -1 if it is not selected: selecting columns 4 and 2 of a child
// with five columns gives -1, -1, 1, -1, 0.
void SQLVTProject::exposeResultColumns(SQLVTScope *scope) {
    SQLVTScopeLevel *inner = scope->Pop();
    // An empty FROM list leaves a null level, which makes an empty map.
    std::vector<int> innerToOuter(inner ? inner->GetNumCols() : 0, -1);
    // A child column selected twice maps to its last position, as the later entry overwrites the
    // earlier one.
    for (size_t i = 0; i < exposed.size(); ++i)
        if (exposed[i].column >= 0 && exposed[i].column < static_cast<int>(innerToOuter.size()))
            innerToOuter[exposed[i].column] = static_cast<int>(i);
    // Must come before the next statement, which gives away the level and moves the map.
    if (inner) mapClearUnrefKeyIds(*inner, innerToOuter);
    auto *level = new SQLVTColumnScopeLevel(inner, std::move(innerToOuter));
    for (const SQLVTExposedColumn &column : exposed) level->AddExposedColumn(column);
    scope->Push(level);
}

// Just keys of columns with this null specification are kept. The slot is the key's id: storing id
// 5 first makes six slots, five of them null, and mapClearUnrefKeyIds skips the null ones.
void SQLVTProject::storeClearUnrefKey(SQLVTNullSpec nulls, const RefPtr<SQLVTClearUnrefKey> &key) {
    if (nulls != SQL_NULLSPEC_3 || !key.Get()) return;
    const size_t id = static_cast<size_t>(key->GetId());
    if (keys.size() <= id) keys.resize(id + 1);
    keys[id] = key;
}

// Rewrites the column references inside the keys from child column numbers to result positions. A
// key has one slot, by its id, so it is rewritten once; a second pass would take a result position
// for a child column.
void SQLVTProject::mapClearUnrefKeyIds(const SQLVTScopeLevel &inner, const std::vector<int> &innerToOuter) {
    // Hidden key columns stay out of the level's map: no name reaches them.
    std::vector<int> positions(innerToOuter);
    for (RefPtr<SQLVTClearUnrefKey> &key : keys) {
        SQLVTSCRowValueConstr *row = key.Get() ? key->GetRow() : nullptr;
        // A key row that is empty or does not start with a column reference is left as it is.
        if (!row || !row->First() || !row->GetCurrent()->IsColumnRef()) continue;
        for (Bool more = row->First(); more; more = row->Next()) {
            if (!row->GetCurrent()->IsColumnRef()) continue;
            auto *ref = static_cast<SQLVTSCColumnRef *>(row->GetCurrent());
            const int c = ref->GetColumn();
            if (c < 0 || c >= static_cast<int>(positions.size())) continue;
            if (positions[c] == -1) {
                const SQLColumnDescriptor *column = inner.GetColumnDescriptor(c);
                // AddProjectItem returns the new item count, so with three items present the
                // hidden column gets position 3. The position is remembered, so another key on the
                // same column shares it.
                positions[c] = AddProjectItem(SQLVTProjectItem::Column(c), *column) - 1;
            }
            row->SetCurrent(new SQLVTSCColumnRef(0, positions[c], ref->GetColumnDescriptor()));
            // The old reference is deleted last, as the new one is built from its descriptor.
            delete ref;
        }
    }
}

// Star columns become identifiers qualified with the exposed table name and go through
// addColumnItem, so they are resolved, described and recorded like columns written out by hand.
void SQLVTProject::addTableColumns(SQLVTScope *scope, SQLVTreeData *treeData, int flags, SQLVTWhereUsedMgr *whereUsed,
                                   const SQLVTTableInfo &info, Bool outermost, int line) {
    const SQLVTTable *table = info.table;
    for (int c = 0; c < table->GetNumCols(); ++c) {
        const SQLColumnDescriptor *column = table->GetColumnDescriptor(c);
        // Without a stored row time stamp this column is left out, unless the flag asks for it to
        // be read as zero.
        if (std::strcmp(column->name, "rcd_utc") == 0 && !table->GetSchema()->HasStoredRowTimestamp() &&
            !(flags & SQL_MAP_ZERO_ROW_TIMESTAMP))
            continue;
        auto *id = new SQLVTSCIdentifier(new SQLVTSCIdentifier::String(table->GetExposedName()),
                                         new SQLVTSCIdentifier::String(column->name));
        id->SetLineNumber(line);
        addColumnItem(scope, treeData, flags, whereUsed, id, nullptr, outermost, nullptr);
    }
    // A table is listed once, however many stars cover it. completeForUpdateTables relies on this
    // entry to skip tables that are already complete.
    if (outermost && !treeData->TableInSelectStarTableList(table->GetId()))
        treeData->AddSelectStarTable(table->GetId(), table->GetName(), table->IsForUpdate());
}

// Works on tables not yet selected whole. Columns already selected by name are added again:
// selecting a from a locked table with columns a and b yields a, a, b.
void SQLVTProject::completeForUpdateTables(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                           SQLVTWhereUsedMgr *whereUsed) {
    for (int t = 0; t < scope->GetNumTables(); ++t) {
        SQLVTTableInfo info;
        scope->GetTableInfoByPos(t, &info);
        if (!info.IsForUpdate() || treeData->TableInSelectStarTableList(info.table->GetId())) continue;
        addTableColumns(scope, treeData, flags, whereUsed, info, true, info.table->GetLineNumber());
    }
}

void SQLVTProject::addColumnItem(SQLVTScope *scope, SQLVTreeData *treeData, int flags, SQLVTWhereUsedMgr *whereUsed,
                                 SQLVTSCIdentifier *identifier, const char *alias, Bool outermost, const char *target) {
    // Owned here until resolution consumes it; whatever it resolves to is owned here until added.
    std::unique_ptr<SQLVTSCIdentifier> ownedIdentifier(identifier);
    // Line, name and column information are read first, because resolution consumes the identifier
    // and the steps below still need them.
    const int line = identifier->GetLineNumber();
    const std::string columnName = identifier->GetName();
    SQLVTColumnInfo where;
    const Bool known = scope->GetColumnInfo(identifier, &where, (flags & SQL_MAP_IN_SET_FUNCTION) != 0);
    // Records how the nodes above can find the new column. An alias clears the correlation name,
    // so the column is then known by its alias alone. The child column stays -1 for expressions
    // and for columns of an enclosing query.
    auto expose = [&](const SQLColumnDescriptor *result, const SQLVTSCValueExpr *expr) {
        int childColumn = -1;
        if (expr->IsColumnRef() && static_cast<const SQLVTSCColumnRef *>(expr)->GetLevel() == 0)
            childColumn = static_cast<const SQLVTSCColumnRef *>(expr)->GetColumn();
        const char *correlation = alias ? "" : (known && where.correlationName ? where.correlationName : "");
        if (!known) {
            exposed.emplace_back(correlation, result, childColumn, nullptr, nullptr, SQL_NULLSPEC_NONE,
                                 RefPtr<SQLVTClearUnrefKey>(), nullptr);
            return;
        }
        exposed.emplace_back(correlation, result, childColumn, where.baseTable, where.baseColumnName, where.nullSpec,
                             where.key, nullptr);
        exposed.back().AddCompnrSetGenerators(&where.generators);
        storeClearUnrefKey(where.nullSpec, where.key);
    };
    // The identifier deletes itself once resolved; on failure it is still ours.
    std::unique_ptr<SQLVTSCValueExpr> resolved(
        identifier->MapColumnNamesToIds(scope, treeData, flags, whereUsed, false));
    ownedIdentifier.release();
    // Picks the recorded name in this order: target, alias, then table and column. Column c of
    // base table t without either is recorded as "t.c", with the second argument marking the name
    // as derived.
    auto record = [&](const char *columnName, const char *tableName) {
        if (!outermost) return;
        const char *given = target ? target : alias;
        if (given) {
            treeData->AddSelectTarget(CopyText(given), false);
            target = alias = nullptr;  // a further member gets a derived name
        } else if (tableName) {
            treeData->AddSelectTarget(CopyText((std::string(tableName) + "." + columnName).c_str()), true);
        } else {
            treeData->AddSelectTarget(nullptr, true);
        }
    };
    auto add = [&](std::unique_ptr<SQLVTSCValueExpr> owned, const char *name) {
        SQLVTSCValueExpr *expr = owned.get();
        if (expr->IsColumnRef()) {
            auto *ref = static_cast<SQLVTSCColumnRef *>(expr);
            const SQLColumnDescriptor *c = ref->GetColumnDescriptor();
            // A column of the query's own rows is passed through; a company number or a
            // column of an enclosing query is evaluated as an expression.
            const Bool passed = ref->GetLevel() == 0 && !ref->IsCompnrColumnRef();
            // A passed column keeps just its number, and its reference is freed when this lambda
            // returns. Otherwise the item holds the expression, which is released only after the
            // add has succeeded, so a failure does not leak it.
            AddProjectItem(passed ? SQLVTProjectItem::Column(ref->GetColumn()) : SQLVTProjectItem::ValueExpr(expr),
                           Named(c->type, c->length, c->depth, alias ? alias : c->name, c->nullable));
            if (!passed) owned.release();
            expose(&projected.GetDescriptor(projected.NrItems() - 1), expr);
            // Has to come last: it may clear the alias, which the descriptor and the exposed
            // column above still read.
            record(c->name, known ? where.GetBaseTableName() : nullptr);
            return;
        }
        // A column read in the data language, or a missing row time stamp read as zero.
        const SQLType type = ItemType(expr, line);
        AddProjectItem(SQLVTProjectItem::ValueExpr(expr),
                       Named(type, 0xFFFFFFFFu, 1, alias ? alias : name, TV_UNKNOWN));
        owned.release();
        expose(&projected.GetDescriptor(projected.NrItems() - 1), expr);
        record(name, known ? where.GetBaseTableName() : nullptr);
    };
    // An ordinary column makes one result column; a combined column makes one for each of its
    // members.
    if (!resolved->IsPseudoColumnRef()) {
        add(std::move(resolved), columnName.c_str());
        return;
    }
    auto *combined = static_cast<SQLVTSCPseudoColumnRef *>(resolved.get());
    // One alias or target cannot name several columns, so it is accepted for a combined column
    // with a single member and refused for more.
    if ((alias || target) && combined->NrElements() > 1)
        throw SQLExSyntaxError("42I52",
                               SQLString("Result parameter defined on multi part combined column '") +
                                   SQLString(combined->GetName()) + SQLString("'"),
                               line);
    // Members are taken in order until null comes back, so a combined column of three parts adds
    // three result columns. The combined column itself stays alive for its name.
    while (SQLVTSCValueExpr *member = combined->TakeFirst())
        add(std::unique_ptr<SQLVTSCValueExpr>(member), combined->GetName());
}

// Named columns are resolved through the derived table's correlation name, as if written out.
// Unnamed ones cannot be looked up and go by position.
void SQLVTProject::addDerivedTableColumns(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                          SQLVTWhereUsedMgr *whereUsed, const SQLVTTableInfo &derived, Bool outermost) {
    for (int c = 0; c < derived.derivedLevel->GetNumCols(); ++c) {
        const SQLColumnDescriptor *column = derived.derivedLevel->GetColumnDescriptor(c);
        if (column->name && column->name[0]) {
            auto *id = new SQLVTSCIdentifier(new SQLVTSCIdentifier::String(derived.correlationName),
                                             new SQLVTSCIdentifier::String(column->name));
            addColumnItem(scope, treeData, flags, whereUsed, id, nullptr, outermost, nullptr);
            continue;
        }
        // An unnamed result column of the derived query is passed through by its position.
        const SQLVTSCColumnRef position(0, derived.offset + c, column);
        // Adding the offset turns the position within the derived table into a column of the
        // child: offset 4 and c = 2 give column 6. The temporary reference serves only to derive
        // type and depth.
        AddProjectItem(SQLVTProjectItem::Column(derived.offset + c), ExpressionDescriptor(&position, nullptr, 0));
        exposeExpressionColumn();
        if (outermost) treeData->AddSelectTarget(nullptr, true);
    }
}

// Takes the expression, also when it throws. The variable follows each replacement, so the handler
// deletes whatever node is current.
void SQLVTProject::addExpressionItem(SQLVTScope *scope, SQLVTreeData *treeData, int flags, SQLVTWhereUsedMgr *whereUsed,
                                     SQLVTSCValueExpr *expr, const char *alias) {
    const int line = expr->GetLineNumber();
    try {
        expr = expr->MapColumnNamesToIds(scope, treeData, flags, whereUsed, false);
        if (expr->IsPseudoColumnRef()) {
            auto *combined = static_cast<SQLVTSCPseudoColumnRef *>(expr);
            // An expression item makes exactly one column, so a combined column is accepted here
            // just when it has a single member, which then takes its place.
            if (combined->NrElements() != 1)
                throw SQLExSyntaxError(
                    "42I10",
                    SQLString("Combined column '") + SQLString(combined->GetName()) + SQLString("' used in expression"),
                    line);
            expr = combined->ConvertToValueExpr();
        }
        // The descriptor is made before the item takes the expression, so an ambiguous type still
        // leaves it to the handler.
        AddProjectItem(SQLVTProjectItem::ValueExpr(expr), ExpressionDescriptor(expr, alias, line));
    } catch (...) {
        delete expr;
        throw;
    }
    // Stands outside the try block because the expression now belongs to the projected items;
    // deleting it in the handler would free it twice.
    exposeExpressionColumn();
}

void SQLVTProject::exposeExpressionColumn() {
    // The descriptor's address stays good while further items are added, as the array holds
    // pointers to separately allocated descriptors.
    exposed.emplace_back("", &projected.GetDescriptor(projected.NrItems() - 1), -1, nullptr, nullptr, SQL_NULLSPEC_NONE,
                         RefPtr<SQLVTClearUnrefKey>(), nullptr);
}

// A column passed through has its type and array use checked where the child delivers it.
void SQLVTProject::ValidateArrayUsage() {
    for (int i = 0; i < projected.NrItems(); ++i)
        if (projected.GetItem(i).kind == SQL_PI_VALUE_EXPR) projected.GetItem(i).expr->ValidateArrayUsage();
    GetChild()->ValidateArrayUsage();
}

void SQLVTProject::ValidateTypes() {
    for (int i = 0; i < projected.NrItems(); ++i) {
        if (projected.GetItem(i).kind != SQL_PI_VALUE_EXPR) continue;
        SQLVTSCValueExpr *expr = projected.GetItem(i).expr;
        expr->ValidateTypes();
        // Brings the expression to the type its descriptor has had since resolution. Cast may
        // return another node, and storing it does not delete the earlier one.
        projected.SetValueExpr(i, expr->Cast(projected.GetDescriptor(i).type, false));
    }
    GetChild()->ValidateTypes();
}
