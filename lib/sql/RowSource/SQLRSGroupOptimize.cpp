// The group's share of optimisation and simplification: HAVING operands on grouping columns
// go below it, an ORDER BY on grouping columns is taken over, and unused outputs are dropped.
#include "sql/Abort/SQLAbort.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSGroup.h"
#include "sql/RowSource/SQLRSSimplifyInfo.h"
#include "sql/VTNode/SQLSortSpec.h"
#include "sql/Visitors/SQLSimplifyTreeVisitor.h"

// The conditions are not handed on: the child is optimized with nullptr. The child is optimized
// first and only then offered both lists through PushGroup. If it takes them, they belong to it,
// so the members are cleared before dissolve() to keep this node from using or freeing them.
SQLRowSource *SQLRSGroup::OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *) {
    child = child->OptimizeTree(hints, nullptr);
    Bool pushed = false;
    child = child->PushGroup(groupColumns, specs, &pushed);
    if (!pushed) return this;
    groupColumns = nullptr;
    specs = nullptr;
    return dissolve();
}

void SQLRSGroup::OptimizeNode() {
    for (SQLRSGroupSpec *s : specArray())
        if (s->kind == SQLRSGroupSpec::SetFunction) s->expression->Optimize();
    child->OptimizeNode();
}

// Splits the offered condition into its AND operands and judges each alone. An operand on grouping
// columns has one value for all rows of a group, so testing it on the input rows keeps or drops
// whole groups and leaves the sums and counts of the others unchanged. The remaining operands go
// back through rest for the caller to apply above the group.
SQLRowSource *SQLRSGroup::PushFilter(SQLRSSCSearchCond *offered, SQLRSSCSearchCond **rest) {
    // Without grouping columns the one group exists even when no row passes a WHERE: a
    // HAVING operand must judge that group, never the rows below it.
    if (groupColumns->NrElements() == 0) {
        *rest = offered;
        return this;
    }
    const std::vector<SQLRSGroupSpec *> all = specArray();
    pSQLRSSCSearchCondList parts;
    offered->CollapseAnd(&parts);
    auto *pushed = new pSQLRSSCSearchCondList;
    auto *kept = new pSQLRSSCSearchCondList;
    for (Bool more = parts.First(); more; more = parts.Next()) {
        SQLRSSCSearchCond *part = parts.GetCurrent();
        pSQLRSSCColumnRefList refs;
        part->GetColumnRefs(0, CURRENT_LEVEL, &refs);
        // An operand without column references stays true here and is pushed too. That is sound
        // because at least one grouping column exists: if the operand rejects every row, there are
        // no groups either.
        bool below = true;
        for (Bool r = refs.First(); r && below; r = refs.Next()) {
            // A key of one language is refused, because below the group the reference could name
            // only the whole child column, not that language of it.
            const int c = refs.GetCurrent()->GetColumnId();
            below = c >= 0 && c < static_cast<int>(all.size()) && all[c]->kind == SQLRSGroupSpec::GroupColumn &&
                    all[c]->language < 0;
        }
        if (!below) {
            kept->Append(part);
            continue;
        }
        // The operand now speaks of the child's columns. With outputs SUM(x), k and k read from
        // child column 3, a reference to output 1 becomes 3. This runs only after every reference
        // has passed the test, so a kept operand retains its output numbers.
        for (Bool r = refs.First(); r; r = refs.Next())
            refs.GetCurrent()->SetColumnId(all[refs.GetCurrent()->GetColumnId()]->column);
        pushed->Append(part);
    }
    *rest = SQLRSSCAnd::Of(kept);
    if (SQLRSSCSearchCond *down = SQLRSSCAnd::Of(pushed)) {
        // What the child cannot absorb already uses child column numbers, so it has to be applied
        // directly above the child, as a filter under this group.
        SQLRSSCSearchCond *childRest = nullptr;
        child = child->PushFilter(down, &childRest);
        if (childRest) child = new SQLRSFilter(child, childRest);
    }
    return this;
}

SQLRowSource *SQLRSGroup::PullFilter(SQLRSSCSearchCond **) {
    SQLAbort("lib/sql/RowSource/SQLRSGroup", 60, "Unexpected message SQLRSGroup::PullFilter");
}

SQLRowSource *SQLRSGroup::PullNullify(intList **, SQLRSSCSearchCond **) {
    SQLAbort("lib/sql/RowSource/SQLRSGroup", 64, "Unexpected message SQLRSGroup::PullNullify");
}

// Meets a sort by making its columns the leading grouping keys; the order of the keys does not
// change which rows form a group. On success the node keeps the offered list and deletes any
// earlier one; on false the caller still has it.
Bool SQLRSGroup::PushSort(SQLSortSpecList *offered, SQLTruthValue *nullsAfter) {
    const std::vector<SQLRSGroupSpec *> all = specArray();
    // All sort columns are checked before anything is altered, so a refusal leaves the offered
    // list and the grouping columns as they were. One set function among them is enough to refuse,
    // since its value is not a key.
    for (Bool more = offered->First(); more; more = offered->Next()) {
        const int c = offered->GetCurrent().GetColumn();
        if (c < 0 || c >= static_cast<int>(all.size()) || all[c]->kind != SQLRSGroupSpec::GroupColumn) return false;
    }
    auto *columns = new List<SQLRSGroupCol>;
    for (Bool more = offered->First(); more; more = offered->Next()) {
        SQLSortSpec s = offered->GetCurrent();
        const SQLRSGroupSpec *item = all[s.GetColumn()];
        columns->Append(SQLRSGroupCol(item->column, item->language));
        // The sort specification changes from an output number to the child column it reads, the
        // numbering that the grouping columns use.
        s.SetColumn(item->column);
        offered->SetCurrent(s);
        for (Bool g = groupColumns->First(); g;) {
            if (groupColumns->GetCurrent().column == item->column) {
                groupColumns->DeleteCurrent();
                g = groupColumns->Next();
            } else {
                g = groupColumns->Next();
            }
        }
    }
    // The keys the sort does not mention come last: GROUP BY a, b with ORDER BY b gives the key
    // order b, a.
    for (Bool g = groupColumns->First(); g; g = groupColumns->Next()) columns->Append(groupColumns->GetCurrent());
    delete groupColumns;
    groupColumns = columns;
    delete sortSpecs;
    sortSpecs = offered;
    // Any value but TV_FALSE counts as NULLs last, and the decision is written back so that the
    // caller learns which placement it gets.
    nullsAfterData = *nullsAfter != TV_FALSE;
    *nullsAfter = nullsAfterData ? TV_TRUE : TV_FALSE;
    return true;
}

SQLRowSource *SQLRSGroup::PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) {
    using ExprRef = RefPtr<SQLRSSCValueExpr>;
    const std::vector<SQLRSGroupSpec *> all = specArray();
    const int n = static_cast<int>(all.size());
    // The offered list is rewritten to name each output it uses once, in the order of first use.
    std::vector<bool> used(n, false);
    std::vector<int> order;
    const int entries = list->NrElements();
    Bool more = list->First();
    // The number of entries is taken before the loop, so references appended on the way are not
    // visited. They would be found already used and be deleted again.
    for (int k = 0; k < entries && more; ++k) {
        pSQLRSSCColumnRefList refs;
        list->GetCurrent()->GetColumnRefs(0, CURRENT_LEVEL, &refs);
        bool replaced = false;
        std::vector<ExprRef> appended;
        for (Bool r = refs.First(); r; r = refs.Next()) {
            const int c = refs.GetCurrent()->GetColumnId();
            if (c < 0 || c >= n || used[c]) continue;
            used[c] = true;
            order.push_back(c);
            ExprRef reference(new SQLRSSCColumnRef(0, c, GetColumnDescriptor(c)));
            if (!replaced) {
                list->SetCurrent(reference);
                replaced = true;
            } else {
                appended.push_back(reference);
            }
        }
        for (const ExprRef &e : appended) list->Append(e);
        if (replaced) {
            more = list->Next();
        } else {
            list->DeleteCurrent();
            more = list->Next();
        }
    }
    // The child delivers only what the used outputs and the grouping need.
    const int m = child->GetNumCols();
    std::vector<bool> requested(m, false);
    SQLRSSCValueExprRefPtrList childList;
    // Ignores numbers outside the child's columns and repeated requests, so each child column
    // enters the list at most once.
    auto request = [&](int c) {
        if (c < 0 || c >= m || requested[c]) return;
        requested[c] = true;
        childList.Append(ExprRef(new SQLRSSCColumnRef(0, c, child->GetColumnDescriptor(c))));
    };
    for (int c = 0; c < n; ++c) {
        if (!used[c]) continue;
        if (all[c]->kind == SQLRSGroupSpec::GroupColumn) {
            request(all[c]->column);
        } else if (all[c]->kind == SQLRSGroupSpec::SetFunction) {
            pSQLRSSCColumnRefList refs;
            all[c]->expression->GetColumnRefs(0, CURRENT_LEVEL, &refs);
            for (Bool r = refs.First(); r; r = refs.Next()) request(refs.GetCurrent()->GetColumnId());
        }
    }
    // Grouping columns are needed even when no output shows them, because they decide which rows
    // belong together.
    for (Bool g = groupColumns->First(); g; g = groupColumns->Next()) request(groupColumns->GetCurrent().column);
    // A lone COUNT(*) without grouping names no column at all, yet its rows must still arrive to
    // be counted, so column 0 stands in.
    if (childList.NrElements() == 0) request(0);
    // Duplicates must reach the group, since each input row adds to its counts and sums.
    Bool flag = false;
    child = child->PushProject(&childList, &flag);
    // The list is read back after the call because the child may have rewritten it. If it now
    // names columns 4, 1, then map[4] is 0, map[1] is 1 and the rest stay -1. For a column named
    // twice, the first position wins.
    std::vector<int> map(m, -1);
    int position = 0;
    for (Bool c = childList.First(); c; c = childList.Next(), ++position)
        if (childList.GetCurrent()->IsColumnRef()) {
            const int old = static_cast<SQLRSSCColumnRef *>(childList.GetCurrent().Get())->GetColumnId();
            if (old >= 0 && old < m && map[old] < 0) map[old] = position;
        }
    auto *narrowed = new List<SQLRSGroupSpec>;
    // Each output occurs once in order, so no specification is renumbered twice, which would send
    // an already new number through the map again.
    for (int c : order) {
        SQLRSGroupSpec s = *all[c];
        if (s.kind == SQLRSGroupSpec::GroupColumn) {
            s.column = map[s.column];
        } else if (s.kind == SQLRSGroupSpec::SetFunction) {
            pSQLRSSCColumnRefList refs;
            s.expression->GetColumnRefs(0, CURRENT_LEVEL, &refs);
            for (Bool r = refs.First(); r; r = refs.Next())
                refs.GetCurrent()->SetColumnId(map[refs.GetCurrent()->GetColumnId()]);
        } else if (s.kind != SQLRSGroupSpec::CountStar) {
            SQLAbort("lib/sql/RowSource/SQLRSGroup", 131, "Unexpected type %d", s.kind);
        }
        narrowed->Append(s);
    }
    // Nothing used: the group still delivers one row per group.
    if (order.empty()) {
        narrowed->Append(SQLRSGroupSpec(SQL_SF_COUNT));
        const SQLColumnDescriptor count("", JSQL_INTEGER, TV_FALSE, 1);
        // Every offered entry was deleted in this case, so the list needs one reference to name
        // the added count as output 0.
        list->Append(ExprRef(new SQLRSSCColumnRef(0, 0, &count)));
    }
    // The pointers in all lead into this list and must not be used from here on.
    delete specs;
    specs = narrowed;
    for (Bool g = groupColumns->First(); g; g = groupColumns->Next())
        groupColumns->GetCurrent().column = map[groupColumns->GetCurrent().column];
    // The cached descriptors still describe the outputs as they were before narrowing.
    descriptors.clear();
    *distinct = false;
    return this;
}

// The child's table count ends in own and is not passed on: to a join above, a combinable group
// counts as one table whatever lies below it.
SQLRowSource *SQLRSGroup::CombineJoin(SQLDatabaseInstance **instance, int *tables, List<const SQLRSSCSearchCond *> *,
                                      Bool *combinable) {
    int own = 0;
    child = child->CombineJoin(instance, &own, nullptr, combinable);
    if (*combinable) *tables = 1;
    return this;
}

// Drops outputs nobody above uses, collects what the rest need from the child, simplifies the
// child with that, and finally adopts its new column numbers. The old to new output numbers are
// left in info for the parent.
SQLRowSource *SQLRSGroup::SimplifyTree(SQLRSSimplifyInfo *info) {
    SQLRSSimplifyInfo::Trace(this, "SQLRSGroup", info, "in");
    SQLRSSimplifyInfo childInfo;
    SQLRSSimplifyInfo::Walk walk(info);
    auto usage = [](int language) {
        SQLRSSimplifyInfo::ColumnUsage u;
        // The set has one bit per language, so language 3 gives 8. A whole column, or a language
        // number that does not fit in 64 bits, asks for all of them.
        u.usedLangs = language < 0 || language >= 64 ? SQLRSSimplifyInfo::AllLangs()
                                                     : SQLRSSimplifyInfo::UsedLangs{1} << language;
        return u;
    };
    int position = 0, newPosition = 0;
    // position counts the original outputs, dropped ones included, while newPosition counts those
    // kept. Of three outputs with the middle one unused, the mapping becomes 0, -1, 1.
    for (Bool more = specs->First(); more; ++position) {
        SQLRSSimplifyInfo::UsedLangs langs = 0;
        if (!walk.Used(position, langs)) {
            info->columnIdMapping.Insert(-1);
            specs->DeleteCurrent();
            more = specs->Next();
            continue;
        }
        SQLRSGroupSpec &s = specs->GetCurrent();
        if (s.kind == SQLRSGroupSpec::GroupColumn) {
            childInfo.columnUsageInfo->Add(s.column, usage(s.language));
        } else if (s.kind == SQLRSGroupSpec::SetFunction) {
            SQLSimplifyTreeVisitor visitor(childInfo.columnUsageInfo, langs);
            s.expression->AcceptVisit(visitor);
        }
        if (info) info->columnIdMapping.Insert(newPosition);
        ++newPosition;
        more = specs->Next();
    }
    // Rebuilt from the remaining specifications on demand.
    descriptors.clear();
    // A group with no outputs left still has to deliver a row per group, so a count takes their
    // place.
    if (specs->NrElements() == 0) specs->Append(SQLRSGroupSpec(SQL_SF_COUNT));
    for (Bool more = groupColumns->First(); more; more = groupColumns->Next())
        childInfo.columnUsageInfo->Add(groupColumns->GetCurrent().column, usage(groupColumns->GetCurrent().language));
    // This must follow both loops above, because the child may drop every column whose use has not
    // been recorded by now.
    child = child->SimplifyTree(&childInfo);
    // With an empty mapping the numbers are left alone. Otherwise the grouping columns and the
    // specifications must be renumbered together, since both refer to the same child columns.
    if (childInfo.columnIdMapping.NrElements() > 0) {
        for (Bool more = groupColumns->First(); more; more = groupColumns->Next())
            groupColumns->GetCurrent().column = childInfo.columnIdMapping[groupColumns->GetCurrent().column];
        for (SQLRSGroupSpec *s : specArray()) {
            if (s->kind == SQLRSGroupSpec::GroupColumn) s->column = childInfo.columnIdMapping[s->column];
            if (s->kind == SQLRSGroupSpec::SetFunction) childInfo.Renumber(s->expression.Get());
        }
    }
    SQLRSSimplifyInfo::Trace(this, "SQLRSGroup", info, "out");
    return this;
}
