// The null generator: its rows, and how filters, sorts, groups and projections pass it or
// dissolve it.
#include "sql/RowSource/SQLRSNullify.h"

#include "sql/Abort/SQLAbort.h"
#include "sql/Exception/SQLException.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSGroupSpec.h"
#include "sql/RowSource/SQLRSNullExtension.h"
#include "sql/VTNode/SQLSortSpec.h"
#include "sql/Visitors/SQLTruthValueSet.h"
#include "sql/Visitors/SQLVisitor.h"

// Delivers the child's rows, with the listed columns set to NULL wherever the condition is not
// TRUE. During optimisation the push methods find out whether what they are offered reads a nulled
// column: work that does not may go below, and once the nulling no longer matters the operator
// dissolves into its child. At run time DoPrepare comes first, because it gives each nulled column
// a store of its own and builds the address table callers read from. DoExec then asks for the
// array dimensions to be measured again, and DoFetch fills the stores row by row.
SQLRSNullify::~SQLRSNullify() {
    delete condition;
    delete columns;
}

SQLRowSource *SQLRSNullify::DoClone(const List<SQLParameter *> *) const {
    // Null generators only arise during optimisation; trees are cloned before it.
    throw SQLException("QP000", 215, SQLString("Unexpected message SQLRSNullify::DoClone"));
}

// Walks the list with the list's own cursor, so it must not be called from inside another loop
// over columns. Ids outside the child's range are ignored. With four child columns and the list 3,
// 1 the flags are false, true, false, true.
std::vector<bool> SQLRSNullify::nulledFlags() const {
    std::vector<bool> flags(child->GetNumCols(), false);
    for (Bool more = columns->First(); more; more = columns->Next())
        if (columns->GetCurrent() >= 0 && columns->GetCurrent() < static_cast<int>(flags.size()))
            flags[columns->GetCurrent()] = true;
    return flags;
}

void SQLRSNullify::GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) {
    child->GetColumnRefs(level, type, list);
    condition->GetColumnRefs(level, type, list);
}

void SQLRSNullify::CRefs2ParameterRefs(int level, intList *columnList, pSQLParameterList *parameters) {
    child->CRefs2ParameterRefs(level, columnList, parameters);
    condition->CRefs2ParameterRefs(level, columnList, parameters);
}

void SQLRSNullify::OptimizeNode() {
    child->OptimizeNode();
    // The result is stored back because Optimize may hand over a different node from the one it
    // was called on.
    condition = condition->Optimize();
}

SQLRowSource *SQLRSNullify::PushFilter(SQLRSSCSearchCond *offered, SQLRSSCSearchCond **rest) {
    const std::vector<bool> nulled = nulledFlags();
    const int n = static_cast<int>(nulled.size());
    IntervalList intervals;
    // Joins neighbouring nulled columns into intervals that include both ends: columns 1, 2 and 4
    // of five give 1 to 2 and 4 to 4.
    for (int c = 0; c < n;) {
        if (!nulled[c]) {
            ++c;
            continue;
        }
        int last = c;
        while (last + 1 < n && nulled[last + 1]) ++last;
        intervals.Append(Interval<int>(c, last));
        c = last + 1;
    }
    pSQLRSSCSearchCondList parts;
    // Each part of the AND is judged separately, so one part that must stay above does not hold
    // back the others.
    offered->CollapseAnd(&parts);
    auto *untouched = new pSQLRSSCSearchCondList;
    auto *possible = new pSQLRSSCSearchCondList;
    auto *rejecting = new pSQLRSSCSearchCondList;
    for (Bool more = parts.First(); more; more = parts.Next()) {
        SQLRSSCSearchCond *part = parts.GetCurrent();
        pSQLRSSCColumnRefList refs;
        part->GetColumnRefs(0, CURRENT_LEVEL, &refs);
        bool touches = false;
        for (Bool r = refs.First(); r && !touches; r = refs.Next()) {
            const int c = refs.GetCurrent()->GetColumnId();
            touches = c >= 0 && c < n && nulled[c];
        }
        // With column 2 nulled, "c0 = 1" is untouched, "c2 IS NULL" is possible because a nulled
        // row can satisfy it, and "c2 = 5" is rejecting because NULL = 5 is never TRUE.
        if (!touches)
            untouched->Append(part);
        else if (part->PossibleValuesOnNullifiedCols(0, &intervals).Contains(TV_TRUE))
            possible->Append(part);
        else
            rejecting->Append(part);
    }
    // No part rules out nulled rows, so the operator has to stay. Untouched parts read the same
    // values below it as above it and can go down; the possible ones must be tested after the
    // nulling and go back to the caller.
    if (rejecting->NrElements() == 0) {
        delete rejecting;
        SQLRSSCSearchCond *childRest = nullptr;
        if (SQLRSSCSearchCond *down = SQLRSSCAnd::Of(untouched)) child = child->PushFilter(down, &childRest);
        // What the child does not take is returned with the possible parts, so no part of the
        // offered condition is lost.
        if (childRest) possible->Append(childRest);
        *rest = SQLRSSCAnd::Of(possible);
        return this;
    }
    // A row whose columns would be nulled is rejected above anyway: the null generator
    // becomes a filter on its own condition and everything offered.
    for (Bool more = possible->First(); more; more = possible->Next()) rejecting->Append(possible->GetCurrent());
    for (Bool more = untouched->First(); more; more = untouched->Next()) rejecting->Append(untouched->GetCurrent());
    delete possible;
    delete untouched;
    // With the nulling condition "c0 > 3" and the offered "c2 = 5", the child is asked for rows
    // that satisfy both. Every row that passes would have kept its columns, so nothing is left to
    // null.
    SQLRSSCSearchCond *all = new SQLRSSCAnd(condition, SQLRSSCAnd::Of(rejecting));
    // The AND now holds the condition; clearing the field keeps the destructor from deleting it as
    // well.
    condition = nullptr;
    SQLRSSCSearchCond *childRest = nullptr;
    child = child->PushFilter(all, &childRest);
    // Nothing is handed back to the caller in this case, so whatever the child refuses needs a
    // filter of its own directly above it.
    if (childRest) child = new SQLRSFilter(child, childRest);
    *rest = nullptr;
    return dissolve();
}

// Hands the column list and the condition over to the caller, who must do the nulling from then
// on, since the returned child delivers its columns unchanged.
SQLRowSource *SQLRSNullify::PullNullify(intList **columnList, SQLRSSCSearchCond **taken) {
    *columnList = columns;
    *taken = condition;
    // Both fields are cleared before dissolve, whose delete would otherwise destroy what the
    // caller has just received.
    columns = nullptr;
    condition = nullptr;
    return dissolve();
}

Bool SQLRSNullify::PushSort(SQLSortSpecList *specs, SQLTruthValue *nullsAfterData) {
    const std::vector<bool> nulled = nulledFlags();
    for (Bool more = specs->First(); more; more = specs->Next()) {
        const int c = specs->GetCurrent().GetColumn();
        // Below this operator the column still has its original values, so sorting there would
        // order rows by values that are NULL in the delivered result. One such key refuses the
        // whole sort.
        if (c >= 0 && c < static_cast<int>(nulled.size()) && nulled[c]) return false;
    }
    return child->PushSort(specs, nullsAfterData);
}

// A group can move below only if neither its grouping columns nor the arguments of its set
// functions read a nulled column. Otherwise it would group or add up values that should have been
// NULL.
SQLRowSource *SQLRSNullify::PushGroup(List<SQLRSGroupCol> *groupColumns, List<SQLRSGroupSpec> *specs, Bool *pushed) {
    const std::vector<bool> nulled = nulledFlags();
    auto isNulled = [&](int c) { return c >= 0 && c < static_cast<int>(nulled.size()) && nulled[c]; };
    bool uses = false;
    for (Bool more = groupColumns->First(); more; more = groupColumns->Next())
        uses = uses || isNulled(groupColumns->GetCurrent().column);
    for (Bool more = specs->First(); more; more = specs->Next()) {
        const SQLRSGroupSpec &s = specs->GetCurrent();
        if (s.kind == SQLRSGroupSpec::GroupColumn) {
            uses = uses || isNulled(s.column);
        } else if (s.kind == SQLRSGroupSpec::SetFunction) {
            pSQLRSSCColumnRefList refs;
            // A set function is judged by every column inside its argument, so SUM(c1 + c2) counts
            // as using a nulled column if either one is nulled. COUNT(*) reads no column, and
            // nulling leaves the number of rows as it is.
            s.expression->GetColumnRefs(0, CURRENT_LEVEL, &refs);
            for (Bool r = refs.First(); r; r = refs.Next()) uses = uses || isNulled(refs.GetCurrent()->GetColumnId());
        } else if (s.kind != SQLRSGroupSpec::CountStar) {
            SQLAbort("lib/sql/RowSource/SQLRSNullify", 137, "Unexpected type");
        }
    }
    if (uses) {
        *pushed = false;
        return this;
    }
    // The nulling cannot change the group's result.
    SQLRowSource *result = child->PushGroup(groupColumns, specs, pushed);
    // The child was handed on with the group and is part of the result, so the field is cleared
    // before the delete. dissolve would return the bare child and lose the group.
    child = nullptr;
    delete this;
    return result;
}

// Narrows the child to the columns that are still needed and renumbers the condition and the
// column list to match. DISTINCT is declined, because rows that differ below can become equal once
// a column is nulled.
SQLRowSource *SQLRSNullify::PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) {
    *distinct = false;
    const int n = child->GetNumCols();
    std::vector<bool> marked(n, false);
    auto mark = [&](pSQLRSSCColumnRefList &refs) {
        for (Bool r = refs.First(); r; r = refs.Next())
            if (refs.GetCurrent()->GetColumnId() >= 0 && refs.GetCurrent()->GetColumnId() < n)
                marked[refs.GetCurrent()->GetColumnId()] = true;
    };
    for (Bool more = list->First(); more; more = list->Next()) {
        pSQLRSSCColumnRefList refs;
        list->GetCurrent()->GetColumnRefs(0, CURRENT_LEVEL, &refs);
        mark(refs);
    }
    for (Bool more = columns->First(); more;) {
        const int c = columns->GetCurrent();
        // A column the projection does not read need not be nulled. This is decided before the
        // condition's references are marked, since the condition reads the child's value and not
        // the nulled one.
        if (c < 0 || c >= n || !marked[c]) {
            columns->DeleteCurrent();
            more = columns->Next();
        } else {
            more = columns->Next();
        }
    }
    pSQLRSSCColumnRefList conditionRefs;
    if (columns->NrElements() > 0) {
        // The condition is still evaluated here, so its columns must survive the projection even
        // if nobody above reads them.
        condition->GetColumnRefs(0, CURRENT_LEVEL, &conditionRefs);
        mark(conditionRefs);
        // Expressions cannot be computed below the nulling, so the child is offered plain columns
        // only. If the projection reads 1 and 3, column 3 is nulled and the condition reads 0, the
        // list becomes 0, 1, 3.
        list->Empty();
        for (int c = 0; c < n; ++c)
            if (marked[c])
                list->Append(RefPtr<SQLRSSCValueExpr>(new SQLRSSCColumnRef(0, c, child->GetColumnDescriptor(c))));
    }
    Bool flag = false;
    child = child->PushProject(list, &flag);
    // With no nulled column left the condition has no effect. The child was offered the caller's
    // own expressions, and its answer stands in the list.
    if (columns->NrElements() == 0) return dissolve();
    // Maps each old child column to its first place in the list the child returned. For the list
    // 0, 1, 3 the condition's 0 stays 0 and the nulled column 3 becomes 2.
    std::vector<int> position(n, -1);
    int k = 0;
    for (Bool more = list->First(); more; more = list->Next(), ++k)
        if (list->GetCurrent()->IsColumnRef()) {
            const int c = static_cast<SQLRSSCColumnRef *>(list->GetCurrent().Get())->GetColumnId();
            if (c >= 0 && c < n && position[c] < 0) position[c] = k;
        }
    for (Bool more = conditionRefs.First(); more; more = conditionRefs.Next())
        conditionRefs.GetCurrent()->SetColumnId(position[conditionRefs.GetCurrent()->GetColumnId()]);
    for (Bool more = columns->First(); more; more = columns->Next())
        columns->SetCurrent(position[columns->GetCurrent()]);
    return this;
}

void SQLRSNullify::DoPrepare(SQLRSPrepareContext *context) {
    child->Prepare(context);
    const int n = child->GetNumCols();
    // The child has to be prepared before this, as the condition is prepared over the child's
    // columns.
    PrepareOverChild(context, child, condition);
    const int m = columns->NrElements();
    // At least one element is allocated, so the array exists even when the column list is empty.
    own = std::make_unique<SQLValueStore[]>(m > 0 ? m : 1);
    dimensions.assign(m, 0);
    nulledSources.clear();
    addresses.clear();
    for (int c = 0; c < n; ++c) addresses.push_back(child->GetValueStoreAddr(c));
    int k = 0;
    for (Bool more = columns->First(); more; more = columns->Next(), ++k) {
        nulledSources.push_back(child->GetValueStoreAddr(columns->GetCurrent()));
        // Redirects only the nulled columns. For the list 3, 1 column 3 is read from own[0] and
        // column 1 from own[1], while the other columns are read straight from the child without a
        // copy.
        addresses[columns->GetCurrent()] = &own[k];
    }
}

const SQLValueStore *SQLRSNullify::DoGetValueStoreAddr(int column) {
    // Before DoPrepare the table is empty and the child's address is passed on. Addresses of
    // nulled columns change with preparation and must be fetched again after it.
    if (addresses.empty()) return child->GetValueStoreAddr(column);
    if (column < 0 || column >= static_cast<int>(addresses.size())) return nullptr;
    return addresses[column];
}

void SQLRSNullify::DoExec() {
    child->Exec();
    firstRow = true;
}

int SQLRSNullify::DoFetch() {
    const int r = child->Fetch();
    if (r == 0) return 0;
    // The dimension is known only once a row has arrived. An ARRAY of three elements gives its
    // store dimension 3 before the condition is tested, so even a nulled first row is delivered as
    // three NULL elements and not as one NULL.
    if (firstRow) {
        for (std::size_t k = 0; k < nulledSources.size(); ++k) {
            dimensions[k] = nulledSources[k]->type == JSQL_ARRAY ? nulledSources[k]->ElementCount() : 0;
            if (dimensions[k] > 0) own[k].SetDimension(dimensions[k]);
        }
        firstRow = false;
    }
    // UNKNOWN counts like FALSE here: only TRUE keeps the values.
    const bool keep = condition->Evaluate() == TV_TRUE;
    for (std::size_t k = 0; k < nulledSources.size(); ++k) {
        if (keep)
            own[k].Copy(nulledSources[k]);
        else
            SQLNullExtend(own[k]);
    }
    return r;
}

void SQLRSNullify::DoBreak() {
    child->Break();
    // Resets the condition along with the child, so that both start the next execution afresh.
    condition->Reset();
}

void SQLRSNullify::DoLog() {
    SQLLogger &log = *SQLLogger::Instance();
    if (!log.LogFlagIsSet(SQLLogger::Always)) return;
    log << "SQLRSNullify(" << endl << incind;
    log << "Condition:" << endl << incind;
    condition->Log();
    log << endl << decind << "Nullify column ids:";
    for (Bool more = columns->First(); more; more = columns->Next()) log << columns->GetCurrent() << " ";
    log << endl << "Child:" << endl << incind;
    child->Log();
    log << decind << decind << ")" << endl;
}

void SQLRSNullify::DoAcceptVisit(SQLVisitor &visitor) {
    acceptVisit(
        visitor, [&] { condition->AcceptVisit(visitor); }, [&] { visitor.VisitSQLRSNullify(this); });
}

SQLRowSource *SQLRSNullify::PullFilter(SQLRSSCSearchCond **) {
    SQLAbort("lib/sql/RowSource/SQLRSNullify", 253, "Unexpected message SQLRSNullify::PullFilter");
}

SQLRowSource *SQLRSNullify::CombineJoin(SQLDatabaseInstance **, int *, List<const SQLRSSCSearchCond *> *, Bool *) {
    SQLAbort("lib/sql/RowSource/SQLRSNullify", 258, "Unexpected message SQLRSNullify::CombineJoin");
}
