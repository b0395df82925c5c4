// The filter row source: row rejection, pushing its condition down, letting projections
// and joins pass, and its share of simplification.
#include "sql/RowSource/SQLRSFilter.h"

#include <vector>

#include "sql/Logger/SQLLogger.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SQLRSFetch.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/RowSource/SQLRSGroupSpec.h"
#include "sql/RowSource/SQLRSSimplifyInfo.h"
#include "sql/Visitors/SQLSimplifyTreeVisitor.h"

// Passes on the child's rows that satisfy a condition and, during planning, tries to make itself
// unnecessary. The condition is owned here: it is handed over by clearing the pointer first, what
// comes back becomes the new condition, and when nothing comes back the node dissolves into its
// child. Methods that rewrite the tree return the row source that takes this one's place, so
// callers must go on with the returned pointer. Whenever a projection, grouping or simplification
// below changes the child's columns, the condition's column ids are renumbered to match.
SQLRSFilter::~SQLRSFilter() { delete condition; }

int SQLRSFilter::DoFetch() {
    for (;;) {
        if (!child->Fetch()) return 0;
        // Both FALSE and unknown reject the row: with a > 5, a NULL in a is dropped just as a 3
        // is.
        if (condition->Evaluate() == TV_TRUE) return 1;
        if (SQLLogger::Instance()->LogFlagIsSet(SQLLogger::Eval::Rs)) *SQLLogger::Instance() << "Row rejected" << endl;
    }
}

void SQLRSFilter::DoPrepare(SQLRSPrepareContext *context) {
    child->Prepare(context);
    PrepareOverChild(context, child, condition);
}

void SQLRSFilter::DoBreak() {
    child->Break();
    condition->Reset();
}

void SQLRSFilter::DoAcceptVisit(SQLVisitor &visitor) {
    acceptVisit(
        visitor, [&] { condition->AcceptVisit(visitor); }, [&] { visitor.VisitSQLRSFilter(this); });
}

void SQLRSFilter::DoLog() {
    logBlock("SQLRSFilter(", [&](SQLLogger &log) {
        log << "Filter: ";
        condition->Log();
        log << endl;
    });
}

void SQLRSFilter::OptimizeNode() {
    child->OptimizeNode();
    condition = condition->Optimize();
}

void SQLRSFilter::GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) {
    child->GetColumnRefs(level, type, list);
    condition->GetColumnRefs(level, type, list);
}

void SQLRSFilter::CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) {
    child->CRefs2ParameterRefs(level, columns, parameters);
    condition->CRefs2ParameterRefs(level, columns, parameters);
}

Bool SQLRSFilter::RejectsAllOnNullifiedCols(int level, IntervalList *columns) {
    // If TRUE is not among the values the condition can take with these columns NULL, no such row
    // passes here, as with a = 5 when a is nullified. Otherwise the child may still reject them.
    if (!condition->PossibleValuesOnNullifiedCols(level, columns).Contains(TV_TRUE)) return true;
    return child->RejectsAllOnNullifiedCols(level, columns);
}

SQLRowSource *SQLRSFilter::OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *conditions) {
    List<const SQLRSSCSearchCond *> own;
    List<const SQLRSSCSearchCond *> *list = conditions ? conditions : &own;
    // The condition is only lent to the nodes below and must come off the list before
    // pushOwnCondition gives it away, or the caller's list would keep a pointer it no longer has a
    // claim to. Removing the first element counts on the nodes below leaving the list as they got
    // it.
    list->Insert(condition);
    child = child->OptimizeTree(hints, list);
    list->First();
    list->DeleteCurrent();
    list->First();
    return pushOwnCondition() ? dissolve() : this;
}

bool SQLRSFilter::pushOwnCondition() {
    SQLRSSCSearchCond *remainder = nullptr;
    SQLRSSCSearchCond *offered = condition;
    // Cleared before the call because ownership passes to the child; the destructor must not
    // delete the condition a second time.
    condition = nullptr;
    child = child->PushFilter(offered, &remainder);
    condition = remainder;
    return condition == nullptr;
}

SQLRowSource *SQLRSFilter::PushFilter(SQLRSSCSearchCond *offered, SQLRSSCSearchCond **rest) {
    SQLRSSCSearchCond *remainder = nullptr;
    child = child->PushFilter(offered, &remainder);
    // What the child refuses is joined to the filter's own condition, so the caller gets no
    // remainder and can drop its own filter.
    if (remainder) condition = new SQLRSSCAnd(condition, remainder);
    *rest = nullptr;
    return this;
}

SQLRowSource *SQLRSFilter::PullFilter(SQLRSSCSearchCond **taken) {
    *taken = condition;
    // The caller owns the condition from here on, so the pointer is cleared before the node
    // dissolves.
    condition = nullptr;
    return dissolve();
}

SQLRowSource *SQLRSFilter::PullNullify(intList **columns, SQLRSSCSearchCond **taken) {
    *columns = nullptr;
    *taken = nullptr;
    return this;
}

// Adds the columns the condition reads to the projection, pushes it below, then points the
// condition at the new positions. If the list holds columns 3 and 1 and the condition reads 1 and
// 4, the list becomes 3, 1, 4, and the condition's ids 1 and 4 become 1 and 2. The caller's list
// stays longer afterwards.
SQLRowSource *SQLRSFilter::PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) {
    pSQLRSSCColumnRefList refs;
    condition->GetColumnRefs(0, CURRENT_LEVEL, &refs);
    const int n = child->GetNumCols();
    std::vector<bool> projected(n, false), needed(n, false);
    for (Bool more = list->First(); more; more = list->Next()) {
        SQLRSSCValueExpr *e = list->GetCurrent().Get();
        if (e->IsColumnRef()) {
            const int c = static_cast<SQLRSSCColumnRef *>(e)->GetColumnId();
            if (c >= 0 && c < n) projected[c] = true;
        }
    }
    for (Bool more = refs.First(); more; more = refs.Next()) {
        const int c = refs.GetCurrent()->GetColumnId();
        if (c >= 0 && c < n) needed[c] = true;
    }
    for (int c = 0; c < n; ++c) {
        if (needed[c] && !projected[c]) {
            list->Append(RefPtr<SQLRSSCValueExpr>(new SQLRSSCColumnRef(0, c, GetColumnDescriptor(c))));
            *distinct = false;
        }
    }
    child = child->PushProject(list, distinct);
    std::vector<int> position(n, -1);
    int i = 0;
    for (Bool more = list->First(); more; more = list->Next(), ++i) {
        SQLRSSCValueExpr *e = list->GetCurrent().Get();
        if (e->IsColumnRef()) {
            const int c = static_cast<SQLRSSCColumnRef *>(e)->GetColumnId();
            // The first occurrence wins when a column is projected twice.
            if (c >= 0 && c < n && position[c] < 0) position[c] = i;
        }
    }
    for (Bool more = refs.First(); more; more = refs.Next()) {
        SQLRSSCColumnRef *ref = refs.GetCurrent();
        const int c = ref->GetColumnId();
        // The collected references belong to the condition itself, so setting the id here changes
        // what it reads.
        if (c >= 0 && c < n && position[c] >= 0) ref->SetColumnId(position[c]);
    }
    return this;
}

SQLRowSource *SQLRSFilter::CombineJoin(SQLDatabaseInstance **instance, int *tables,
                                       List<const SQLRSSCSearchCond *> *conditions, Bool *combinable) {
    List<const SQLRSSCSearchCond *> own;
    List<const SQLRSSCSearchCond *> *list = conditions ? conditions : &own;
    // Lent as in OptimizeTree, but here the condition stays with the filter, whatever the child
    // decides.
    list->Insert(condition);
    child = child->CombineJoin(instance, tables, list, combinable);
    list->First();
    list->DeleteCurrent();
    list->First();
    return this;
}

SQLRowSource *SQLRSFilter::CreateJoin(SQLJoinType type, SQLRowSource **other, SQLRSSCSearchCond *joinCondition,
                                      Bool *created) {
    // Only a filter whose whole condition went below can step aside for the join. With a remainder
    // no join is made, yet the tree stays valid: the child keeps the part it took and this node
    // the rest.
    if (!pushOwnCondition()) {
        *created = false;
        return this;
    }
    return dissolve()->CreateJoin(type, other, joinCondition, created);
}

SQLRowSource *SQLRSFilter::CreateJoin(SQLJoinType type, SQLRSFetch **fetch, SQLRSSCSearchCond *joinCondition,
                                      Bool *created) {
    if (!pushOwnCondition()) {
        *created = false;
        return this;
    }
    return dissolve()->CreateJoin(type, fetch, joinCondition, created);
}

SQLRSFetch *SQLRSFilter::CreateConstLeftOuterJoin(SQLRSSCSearchCond *joinCondition) {
    // Its callers only reach here over a child that takes the whole condition; should one
    // keep a remainder, it goes into the join condition so that no row escapes it.
    SQLRSSCSearchCond *remainder = nullptr;
    SQLRSSCSearchCond *offered = condition;
    condition = nullptr;
    child = child->PushFilter(offered, &remainder);
    if (remainder) joinCondition = new SQLRSSCAnd(joinCondition, remainder);
    return dissolve()->CreateConstLeftOuterJoin(joinCondition);
}

SQLRowSource *SQLRSFilter::SimplifyTree(SQLRSSimplifyInfo *info) {
    if (info && condition) {
        // The condition's column use is recorded before the child is simplified, so that the child
        // can take it into account; the renumbering has to wait until the child has filled the
        // mapping.
        SQLSimplifyTreeVisitor visitor(info->columnUsageInfo, SQLRSSimplifyInfo::AllLangs());
        condition->AcceptVisit(visitor);
    }
    child = child->SimplifyTree(info);
    if (info && condition && info->columnIdMapping.NrElements() > 0) info->Renumber(condition);
    return this;
}

namespace {
// The condition's column usage; a subquery is not walked (its outer references are not
// recorded), only noted.
class GroupUsageVisitor : public SQLSimplifyTreeVisitor {
public:
    using SQLSimplifyTreeVisitor::SQLSimplifyTreeVisitor;
    void VisitSQLRSSCScalarSubquery(SQLRSSCScalarSubquery *) override { subquery = true; }
    void VisitSQLRSSCInSubquery(SQLRSSCInSubquery *) override { subquery = true; }
    void VisitSQLRSSCExists(SQLRSSCExists *) override { subquery = true; }
    bool subquery = false;
};
}  // namespace

SQLRowSource *SQLRSFilter::PushGroup(List<SQLRSGroupCol> *groupColumns, List<SQLRSGroupSpec> *specs, Bool *pushed) {
    *pushed = false;
    // Without grouping columns the one group exists even when no row passes: the WHERE must
    // stay below it.
    if (groupColumns->NrElements() == 0) return this;
    SQLRSSimplifyInfo::ColumnUsageInfo usage;
    GroupUsageVisitor visitor(&usage, SQLRSSimplifyInfo::AllLangs());
    condition->AcceptVisit(visitor);
    // The columns a subquery takes from this level are not in usage, so nothing could show that
    // the grouping keeps them.
    if (visitor.subquery) return this;
    const int n = child->GetNumCols();
    // For each child column: -1 is not grouped, -2 is grouped but missing from specs, and 0 or
    // more is its index in specs.
    std::vector<int> position(n, -1);
    int k = 0;
    for (Bool more = specs->First(); more; more = specs->Next(), ++k) {
        const SQLRSGroupSpec &s = specs->GetCurrent();
        if (s.kind == SQLRSGroupSpec::GroupColumn && s.column >= 0 && s.column < n && position[s.column] == -1)
            position[s.column] = k;
    }
    int groupLanguage = -1;
    for (Bool more = groupColumns->First(); more; more = groupColumns->Next()) {
        const SQLRSGroupCol &g = groupColumns->GetCurrent();
        if (g.column >= 0 && g.column < n && position[g.column] == -1) position[g.column] = -2;
        if (groupLanguage == -1 && g.language != -1) groupLanguage = g.language;
    }
    const int entered = specs->NrElements();
    bool possible = true;
    for (Bool more = usage.First(); more && possible; more = usage.Next()) {
        const int c = usage.CurrentColumn();
        const SQLRSSimplifyInfo::ColumnUsage &u = usage.CurrentUsage();
        if (c < 0 || c >= n || position[c] == -1) {
            possible = false;
            break;
        }
        const bool multi = GetColumnDescriptor(c)->type == JSQL_ML_STRING;
        // The grouping keeps one language's text. With groupLanguage 2 its bit is 4; usedLangs 6
        // leaves 2 after masking, so another language is read and the grouping cannot pass.
        if (multi && (u.langInd || (groupLanguage >= 0 &&
                                    (u.usedLangs & ~(SQLRSSimplifyInfo::UsedLangs{1} << groupLanguage)) != 0))) {
            possible = false;
            break;
        }
        if (position[c] == -2) {
            // A grouped column the condition needs gets an output column of its own. With specs
            // for column 3 and COUNT(*), grouped column 5 goes from -2 to 2, and a reference to 5
            // later becomes 2.
            position[c] = specs->NrElements();
            specs->Append(SQLRSGroupSpec(c, multi ? groupLanguage : -1));
        }
    }
    if (possible) child = child->PushGroup(groupColumns, specs, pushed);
    if (*pushed) {
        pSQLRSSCColumnRefList refs;
        condition->GetColumnRefs(0, CURRENT_LEVEL, &refs);
        for (Bool more = refs.First(); more; more = refs.Next())
            refs.GetCurrent()->SetColumnId(position[refs.GetCurrent()->GetColumnId()]);
        return this;
    }
    // Nothing was pushed, so the entries from index entered on, which were appended for the
    // condition, are taken out of the caller's list.
    int at = 0;
    for (Bool more = specs->First(); more; ++at) {
        if (at >= entered) {
            specs->DeleteCurrent();
            more = specs->Next();
        } else {
            more = specs->Next();
        }
    }
    return this;
}
