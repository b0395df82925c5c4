// The cursor specification's own operations: forms, wrapping, filters, projections,
// groups, sorts and the text of the whole statement.
#include "sql/RowSource/Native/SQLRSNatCursorSpec.h"

#include <cstdio>
#include <vector>

#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLDatabase.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/RowSource/Native/SQLRSNatColumnRefs.h"
#include "sql/RowSource/Native/SQLRSNatStatementFactory.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/Visitors/SQLDBInstanceVisitors.h"

// Builds one native statement by pushing filters, projections, groups and sorts into it step by
// step. The specification starts as a FROM list with select entries and turns into a query, which
// is wrapped as a derived table when it cannot take the next operation itself. The select list
// holds the native expressions of the current outputs, and columns holds their descriptors at the
// same positions, so both must change together. Filters and projections are translated with the
// select list pushed as a map level, which has to happen after any wrapping, since wrapping
// replaces the entries.
void SQLRSNatCheckGeneratedNames(int count) {
    if (count > kNatMaxGeneratedNames) throw SQLExUnsupported("Derived table of more than 1000 columns not supported");
}

// Tests the same limit as Push, but before the specification is changed. PushFilter and PushGroup
// build their level outside a try block, so without this check a full map would throw out of them.
// A null map passes, because the level then uses its own empty one.
void SQLRSNatCheckMapRoom(const SQLColumnRef2NatValueExprMap *map) {
    if (map && map->Top() + 1 >= SQLColumnRef2NatValueExprMap::kMaxLevels)
        throw SQLExUnsupported("Native statement nested deeper than ten levels not supported");
}

namespace {

RefPtr<char> generatedName(int position) {
    char name[5];  // positions 0 to 999, checked before any name is made
    std::snprintf(name, sizeof name, "c%03u", static_cast<unsigned>(position) % kNatMaxGeneratedNames);
    return SQLRSNatText(name);
}

// The entries are shared but the list is new, so replacing entries in select later leaves the list
// held by the query as it was.
SQLRSNatSelectList *copyOf(SQLRSNatSelectList &list) {
    auto *copy = new SQLRSNatSelectList;
    for (Bool more = list.First(); more; more = list.Next()) copy->Append(list.GetCurrent());
    return copy;
}

}  // namespace

SQLRSNatCursorSpec::SQLRSNatCursorSpec() : tables(new SQLRSNatTableList) {}

SQLRSNatCursorSpec::SQLRSNatCursorSpec(const char *, SQLSchemaPtr schema) : tables(new SQLRSNatTableList) {
    schema->GetDBSDD();
}

// Tables, query and select entries are shared with the source, not cloned. The sort keys are not
// carried over: orderBy stays null.
SQLRSNatCursorSpec::SQLRSNatCursorSpec(const SQLRSNatCursorSpec &other) : tables(nullptr) {
    // Walking a list moves the cursor kept inside it, hence the cast on a const source.
    auto &source = const_cast<SQLRSNatCursorSpec &>(other);
    if (source.tables) {
        tables = new SQLRSNatTableList;
        for (Bool more = source.tables->First(); more; more = source.tables->Next())
            tables->Append(source.tables->GetCurrent());
    } else {
        query = source.query;  // a copy without either would print nothing
    }
    for (Bool more = source.select.First(); more; more = source.select.Next())
        select.Append(source.select.GetCurrent());
    for (int i = 0; i < other.columns.NrElements(); ++i) columns.Insert(other.columns[i]);
}

SQLRSNatCursorSpec::~SQLRSNatCursorSpec() {
    delete tables;
    delete orderBy;
}

// Puts the current query into a derived table and replaces count entries of list, from position
// first on, by references to that table's columns. The member query itself is left for the caller
// to replace. Too many columns are refused before anything is changed.
RefPtr<SQLRSNatTable> SQLRSNatCursorSpec::wrapQuery(SQLRSNatSelectList &list, int first, int count,
                                                    int descriptorBase) {
    SQLRSNatCheckGeneratedNames(count);
    SQLRSNatDerivedTable *derived = SQLRSNatStatementFactory::Instance()->CreateDerivedTable();
    RefPtr<SQLRSNatTable> table(derived);
    derived->query = query;
    DynamicArray<RefPtr<char>> names(count > 0 ? count : 1);
    for (int i = 0; i < count; ++i) names.Insert(generatedName(i));
    int position = 0;
    for (Bool more = list.First(); more; more = list.Next(), ++position) {
        const int i = position - first;
        // Entries outside the range stay as they are: with first = 2 and count = 3, positions 2, 3
        // and 4 become c000, c001 and c002.
        if (i < 0 || i >= count) continue;
        // This pointer holds no reference, and SetCurrent may drop the last one, so everything
        // needed from the old expression is read before that call.
        SQLRSNatValueExpr *old = list.GetCurrent()->expression.Get();
        const SQLColumnDescriptor &descriptor = columns[descriptorBase + i];
        SQLRSNatValueExpr *replacement;
        // Width is tested first, so an array of one element becomes a plain reference without the
        // _1 suffix. A wider array gets no element records and so prints c004_1, c004_2 and so on.
        // A multi-language column keeps its base column, from which its width is still counted,
        // but prints under the generated name.
        if (old->NumNativeCols() == 1)
            replacement = new SQLRSNatColRef(&derived->alias, names[i], descriptor);
        else if (old->IsArrayColumnRef())
            replacement = new SQLRSNatArrayColRef(&derived->alias, nullptr, names[i], descriptor);
        else if (old->IsMLFColumnRef())
            replacement = new SQLRSNatMLFColRef(&derived->alias, static_cast<SQLRSNatMLFColRef *>(old)->usedLangs,
                                                old->GetDbsBaseColumn(), names[i], descriptor);
        else
            replacement = new SQLRSNatSplitOrCompressedColRef(&derived->alias, old->GetDbsBaseColumn(), descriptor);
        list.SetCurrent(RefPtr<SQLRSNatValueExprAlias>(
            new SQLRSNatValueExprAlias(RefPtr<char>(), RefPtr<SQLRSNatValueExpr>(replacement))));
    }
    // Gives the inner query's outputs the same names, in the same order, that the new references
    // use.
    query->SetSelectAliases(&names);
    return table;
}

// Table form moves its FROM list into a new query; query form nests the old query one level
// deeper. Afterwards tables is null and query is set.
void SQLRSNatCursorSpec::CreateQuerySpec() {
    auto *spec = new SQLRSNatQuerySpec;
    // Held from the start, so the new query is freed if wrapQuery refuses, with the old query and
    // the select list still unchanged.
    RefPtr<SQLRSNatQuery> made(spec);
    if (tables) {
        // The new query already owns a FROM list, which has to go before this one takes its place.
        delete spec->from;
        spec->from = tables;
        // A null here marks the query form and keeps the destructor from deleting a list that now
        // belongs to the query.
        tables = nullptr;
        spec->select = RefPtr<SQLRSNatSelectList>(copyOf(select));
    } else {
        const int count = select.NrElements();
        spec->from->Append(wrapQuery(select, 0, count, 0));
        DynamicArray<RefPtr<char>> names(count > 0 ? count : 1);
        for (int i = 0; i < count; ++i) names.Insert(generatedName(i));
        // Copied only after wrapQuery has replaced the entries, so the outer query selects from
        // the derived table.
        spec->select = RefPtr<SQLRSNatSelectList>(copyOf(select));
        spec->SetSelectAliases(&names);
    }
    query = made;
}

// Translates the condition conjunct by conjunct: for a AND b AND c, where only b is refused,
// pushed becomes a AND c and remaining b. On an early return the condition is handed back whole as
// remaining, not yet taken apart.
void SQLRSNatCursorSpec::PushFilter(SQLRSSCSearchCond *condition, SQLRSSCSearchCond **pushed,
                                    SQLRSSCSearchCond **remaining, SQLColumnRef2NatValueExprMap *map,
                                    SQLDatabaseInstance *instance) {
    *pushed = nullptr;
    *remaining = condition;
    try {
        SQLRSNatCheckMapRoom(map);
        // In table form query is null, hence the first test. A query expression is wrapped, so
        // that the filter lands on the query around it.
        if (query.Get() && query->IsQueryExpr()) {
            if (!SQLDatabase::Instance().SupportsDerivedTables()) return;
            CreateQuerySpec();
        }
    } catch (const SQLExUnsupported &) {
        return;
    }
    auto *kept = new pSQLRSSCSearchCondList;
    auto *rest = new pSQLRSSCSearchCondList;
    auto *natives = new SQLRSNatSearchCondList;
    {
        SQLRSNatMapLevel level(map, select);
        pSQLRSSCSearchCondList conjuncts;
        condition->CollapseAnd(&conjuncts);
        for (Bool more = conjuncts.First(); more; more = conjuncts.Next()) {
            SQLRSSCSearchCond *conjunct = conjuncts.GetCurrent();
            // Caught per conjunct, so one refusal does not cost the others.
            try {
                if (instance) {
                    SQLOperatesOnThisDBInstanceVisitor visitor(instance);
                    conjunct->AcceptVisit(visitor);
                    if (!visitor.GetResult())
                        throw SQLExUnsupported("search condition part is handled by different driver");
                }
                // A refusal is thrown before either Append, which keeps natives and kept in step.
                natives->Append(conjunct->createNatSearchCond(level.Map(), nullptr));
                kept->Append(conjunct);
            } catch (const SQLExUnsupported &) {
                rest->Append(conjunct);
            }
        }
    }
    RefPtr<SQLRSNatSearchCond> native;
    // The list is deleted here only when it is empty and no AND was built over it.
    if (natives->NrElements() > 0)
        native = RefPtr<SQLRSNatSearchCond>(new SQLRSNatAnd(natives));
    else
        delete natives;
    // Turning table form into a query leaves the select entries alone, so the conditions
    // translated above still fit. It happens even when no conjunct was pushed.
    if (tables) CreateQuerySpec();
    if (native.Get()) query->PushFilter(native);
    *remaining = SQLRSSCAnd::Of(rest);
    *pushed = SQLRSSCAnd::Of(kept);
}

// Replaces the outputs by the given expressions, translated over the present ones. On refusal it
// returns false and also clears distinct, so the caller must not read its old request from there.
Bool SQLRSNatCursorSpec::PushProject(SQLRSSCValueExprRefPtrList *expressions, Bool *distinct,
                                     SQLColumnRef2NatValueExprMap *map, SQLDatabaseInstance *instance) {
    try {
        SQLRSNatCheckMapRoom(map);
        // A plain projection must not replace the select list of a DISTINCT query: the rows (1,2)
        // and (1,3) have to give 1 twice, but DISTINCT over the first column alone gives it once.
        // With distinct requested, one row is right either way and no wrapping is needed for that.
        if (tables) {
            CreateQuerySpec();
        } else if (query->IsQueryExpr() || (*distinct && query->IsGroupedQuery()) ||
                   (!*distinct && query->IsDistinctQuery())) {
            if (!SQLDatabase::Instance().SupportsDerivedTables()) {
                *distinct = false;
                return false;
            }
            CreateQuerySpec();
        }
    } catch (const SQLExUnsupported &) {
        *distinct = false;
        return false;
    }
    // Collected apart from select, which the level's expressions come from and which is replaced
    // only once every expression has been translated.
    RefPtr<SQLRSNatSelectList> made(new SQLRSNatSelectList);
    try {
        SQLRSNatMapLevel level(map, select);
        for (Bool more = expressions->First(); more; more = expressions->Next()) {
            SQLRSSCValueExpr *e = expressions->GetCurrent().Get();
            if (instance) {
                SQLOperatesOnThisDBInstanceVisitor visitor(instance);
                e->AcceptVisit(visitor);
                if (!visitor.GetResult()) throw SQLExUnsupported("projection element is handled by different driver");
            }
            made->Append(RefPtr<SQLRSNatValueExprAlias>(
                new SQLRSNatValueExprAlias(RefPtr<char>(), e->createNatValueExpr(level.Map(), nullptr))));
        }
    } catch (const SQLExUnsupported &) {
        *distinct = false;
        return false;
    }
    // The cast relies on the steps above: a query expression has been wrapped in a
    // SQLRSNatQuerySpec by now.
    if (*distinct) static_cast<SQLRSNatQuerySpec *>(query.Get())->distinct = true;
    columns.Shrink(0);
    for (Bool more = expressions->First(); more; more = expressions->Next())
        columns.Insert(expressions->GetCurrent()->GetColumnDescriptor());
    select.Empty();
    for (Bool more = made->First(); more; more = made->Next()) select.Append(made->GetCurrent());
    return query->PushSelect(made);
}

// Expects one flag in keep for each select entry. A DISTINCT query is refused, because dropping a
// column would change which rows count as duplicates.
Bool SQLRSNatCursorSpec::RestrictProject(Bool *keep) {
    if (tables) CreateQuerySpec();
    if (query->IsDistinctQuery()) return false;
    query->RestrictSelect(keep);
    int i = 0, k = 0;
    for (Bool more = select.First(); more; more = select.Next(), ++i) {
        if (!keep[i]) {
            select.DeleteCurrent();
            continue;
        }
        // i counts the old positions and k the kept ones: for keep = 1, 0, 1 the descriptor at 2
        // moves to 1 and the array shrinks to 2, in line with select.
        if (k != i) columns[k] = columns[i];
        ++k;
    }
    columns.Shrink(k);
    return true;
}

namespace {

// A negative language means the whole column. Both refusals are caught in PushGroup and make it
// return false.
RefPtr<SQLRSNatValueExpr> inputAt(SQLColumnRef2NatValueExprMap::Level &inputs, int column, int language) {
    if (column < 0 || column >= inputs.NrElements()) throw SQLExUnsupported("Group column out of range");
    RefPtr<SQLRSNatValueExpr> e = inputs[column];
    if (language < 0) return e;
    // Printing one language casts its column to SQLRSNatMLFColRef, so no other kind may get
    // through.
    if (!e->IsMLFColumnRef()) throw SQLExUnsupported("MLOneLang on outer column reference/parameter");
    return RefPtr<SQLRSNatValueExpr>(new SQLRSNatMLOneLang(e, language));
}

SQLColumnDescriptor groupDescriptor(const SQLRSGroupSpec &spec, const DynamicArray<SQLColumnDescriptor> &columns) {
    if (spec.kind == SQLRSGroupSpec::GroupColumn) {
        // The index is not checked here; PushGroup calls this only after inputAt has accepted the
        // same column.
        SQLColumnDescriptor d = columns[spec.column];
        if (d.type == JSQL_ML_STRING) {
            d.type = JSQL_STRING;
            d.depth = 1;
        }
        return d;
    }
    // Depends on the order of the function constants: those up to SQL_SF_SUM keep the type of
    // their argument, the average becomes JSQL_REAL, and everything else, the row count included,
    // JSQL_INTEGER.
    if (spec.kind == SQLRSGroupSpec::SetFunction && spec.function <= SQL_SF_SUM) {
        const SQLColumnDescriptor argument = spec.expression->GetColumnDescriptor();
        return SQLColumnDescriptor("", argument.type, argument.length, argument.mb, argument.variance, TV_TRUE,
                                   argument.depth);
    }
    if (spec.kind == SQLRSGroupSpec::SetFunction && spec.function == SQL_SF_AVG)
        return SQLColumnDescriptor("", JSQL_REAL, TV_TRUE, 1);
    return SQLColumnDescriptor("", JSQL_INTEGER, TV_FALSE, 1);
}

}  // namespace

Bool SQLRSNatCursorSpec::PushGroup(List<SQLRSGroupCol> *groupColumns, List<SQLRSGroupSpec> *specs,
                                   SQLColumnRef2NatValueExprMap *map) {
    const SQLDatabase &database = SQLDatabase::Instance();
    try {
        SQLRSNatCheckMapRoom(map);
        // True when the present query can take the grouping itself. The test of tables comes first
        // because query is null in table form.
        const Bool takes = !tables && !query->IsQueryExpr() && !query->IsGroupedQuery() &&
                           query->SelectedColumnsAreLocalColumnRefs(groupColumns) && !query->IsDistinctQuery() &&
                           (database.SupportsSubqueriesInAggregates() || !query->AggregatesOnSubqueries(specs));
        if (!takes) {
            // Only an existing query needs derived tables here; table form just becomes a query.
            if (!tables && !database.SupportsDerivedTables()) return false;
            CreateQuerySpec();
        }
    } catch (const SQLExUnsupported &) {
        return false;
    }
    SQLRSNatMapLevel level(map, select);
    auto *groups = new SQLRSNatValueExprList;
    RefPtr<SQLRSNatSelectList> made(new SQLRSNatSelectList);
    try {
        for (Bool more = groupColumns->First(); more; more = groupColumns->Next())
            groups->Append(
                inputAt(level.Expressions(), groupColumns->GetCurrent().column, groupColumns->GetCurrent().language));
        for (Bool more = specs->First(); more; more = specs->Next()) {
            SQLRSGroupSpec &spec = specs->GetCurrent();
            RefPtr<SQLRSNatValueExpr> e;
            if (spec.kind == SQLRSGroupSpec::GroupColumn)
                e = inputAt(level.Expressions(), spec.column, spec.language);
            else if (spec.kind == SQLRSGroupSpec::SetFunction)
                e = SQLRSNatStatementFactory::Instance()->CreateSetFunction(&level.Expressions(), spec.function,
                                                                            spec.expression);
            else
                e = RefPtr<SQLRSNatValueExpr>(new SQLRSNatSFCCountStar);
            made->Append(RefPtr<SQLRSNatValueExprAlias>(new SQLRSNatValueExprAlias(RefPtr<char>(), e)));
        }
    } catch (const SQLExUnsupported &) {
        // Unlike made, this list is a plain pointer and has to be freed by hand on refusal.
        delete groups;
        return false;
    }
    // The descriptors are gathered first because groupDescriptor still reads the old columns,
    // which filling in place would overwrite.
    std::vector<SQLColumnDescriptor> described;
    for (Bool more = specs->First(); more; more = specs->Next())
        described.push_back(groupDescriptor(specs->GetCurrent(), columns));
    columns.Shrink(0);
    for (const SQLColumnDescriptor &d : described) columns.Insert(d);
    select.Empty();
    for (Bool more = made->First(); more; more = made->Next()) select.Append(made->GetCurrent());
    return query->PushGroup(groups, made);
}

// Translates sort keys on outputs into positions of native columns. The array holds where each
// output starts, counted from 1: widths 1, 3, 1 give 1, 2, 5, 6, so a key on output 2 sorts by 2,
// 3 and 4.
Bool SQLRSNatCursorSpec::PushSort(SQLSortSpecList *keys, SQLColumnRef2NatValueExprMap *) {
    std::vector<int> firstPosition{1};
    for (Bool more = select.First(); more; more = select.Next())
        firstPosition.push_back(firstPosition.back() + select.GetCurrent()->NumNativeCols());
    const int outputs = select.NrElements();
    // All keys are checked before the old order is deleted, so a refusal keeps it. An accepted
    // call replaces the earlier keys and does not add to them.
    for (Bool more = keys->First(); more; more = keys->Next())
        if (keys->GetCurrent().GetColumn() < 1 || keys->GetCurrent().GetColumn() > outputs) return false;
    delete orderBy;
    orderBy = new List<SQLSortSpec>;
    for (Bool more = keys->First(); more; more = keys->Next()) {
        const SQLSortSpec &key = keys->GetCurrent();
        int start = firstPosition[key.GetColumn() - 1];
        int width = firstPosition[key.GetColumn()] - start;
        if (key.GetLanguage() >= 0) {
            // Picks the data columns of one language and skips its indicator. For a column
            // starting at 2 with width 9 and 3 languages, per is 3; language 1 starts at 2 + 1 + 3
            // = 6 with width 2, so positions 6 and 7.
            const int per = width / SQLRuntime::DataLanguageCount();
            start = start + 1 + per * key.GetLanguage();
            width = per - 1;
        }
        for (int i = 0; i < width; ++i) orderBy->Append(SQLSortSpec(start + i, key.GetLanguage(), key.GetDirection()));
    }
    return true;
}

void SQLRSNatCursorSpec::SimplifyTree(SQLRSSimplifyInfo *info) {
    // First also sets the cursor that GetCurrent reads, so the call goes to the first table; in
    // query form nothing happens.
    if (tables && tables->First()) tables->GetCurrent()->SimplifyTree(info);
}

void SQLRSNatCursorSpec::print(Printer &printer, SQLRSNatPrintCtxt &ctxt) {
    if (!tables) {
        query->print(printer, ctxt);
    } else {
        printer.Append("SELECT ");
        SQLRSNatPrintSeparated(printer, ctxt, select, ",");
        printer.Append(" FROM ");
        SQLRSNatPrintSeparated(printer, ctxt, *tables, ",");
    }
    // The sort belongs to the whole statement and follows either form.
    if (!orderBy) return;
    printer.Append(" ORDER BY ");
    Bool first = true;
    for (Bool more = orderBy->First(); more; more = orderBy->Next()) {
        if (!first) printer.Append(",");
        first = false;
        // Keys are written as positions, and direction 1 adds DESC to each: two descending keys
        // give 6 DESC,7 DESC.
        SQLRSNatAppendInt(printer, orderBy->GetCurrent().GetColumn());
        if (orderBy->GetCurrent().GetDirection() == 1) printer.Append(" DESC");
    }
}
