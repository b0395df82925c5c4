// The filter row source: row rejection, pushing its condition down, letting projections
// and joins pass, and its share of simplification.
#include "sql/RowSource/SQLRSFilter.h"

#include <vector>

#include "sql/Logger/SQLLogger.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SQLRSFetch.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/RowSource/SQLRSSimplifyInfo.h"
#include "sql/Visitors/SQLSimplifyTreeVisitor.h"

SQLRSFilter::~SQLRSFilter() { delete condition; }

int SQLRSFilter::DoFetch() {
    for (;;) {
        if (!child->Fetch()) return 0;
        if (condition->Evaluate() == TV_TRUE) return 1;
        if (SQLLogger::Instance()->LogFlagIsSet(SQLLogger::Eval::Rs)) *SQLLogger::Instance() << "Row rejected" << endl;
    }
}

void SQLRSFilter::DoPrepare(SQLRSPrepareContext *context) {
    child->Prepare(context);
    PushChildScope(context, child);
    try {
        condition->Prepare(context);
    } catch (...) {
        PopChildScope(context);
        throw;
    }
    PopChildScope(context);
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
    if (!condition->PossibleValuesOnNullifiedCols(level, columns).Contains(TV_TRUE)) return true;
    return child->RejectsAllOnNullifiedCols(level, columns);
}

SQLRowSource *SQLRSFilter::OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *conditions) {
    List<const SQLRSSCSearchCond *> own;
    List<const SQLRSSCSearchCond *> *list = conditions ? conditions : &own;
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
    condition = nullptr;
    child = child->PushFilter(offered, &remainder);
    condition = remainder;
    return condition == nullptr;
}

SQLRowSource *SQLRSFilter::PushFilter(SQLRSSCSearchCond *offered, SQLRSSCSearchCond **rest) {
    SQLRSSCSearchCond *remainder = nullptr;
    child = child->PushFilter(offered, &remainder);
    if (remainder) condition = new SQLRSSCAnd(condition, remainder);
    *rest = nullptr;
    return this;
}

SQLRowSource *SQLRSFilter::PullFilter(SQLRSSCSearchCond **taken) {
    *taken = condition;
    condition = nullptr;
    return dissolve();
}

SQLRowSource *SQLRSFilter::PullNullify(intList **columns, SQLRSSCSearchCond **taken) {
    *columns = nullptr;
    *taken = nullptr;
    return this;
}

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
            if (c >= 0 && c < n && position[c] < 0) position[c] = i;
        }
    }
    for (Bool more = refs.First(); more; more = refs.Next()) {
        SQLRSSCColumnRef *ref = refs.GetCurrent();
        const int c = ref->GetColumnId();
        if (c >= 0 && c < n && position[c] >= 0) ref->SetColumnId(position[c]);
    }
    return this;
}

SQLRowSource *SQLRSFilter::CombineJoin(SQLDatabaseInstance **instance, int *tables,
                                       List<const SQLRSSCSearchCond *> *conditions, Bool *combinable) {
    List<const SQLRSSCSearchCond *> own;
    List<const SQLRSSCSearchCond *> *list = conditions ? conditions : &own;
    list->Insert(condition);
    child = child->CombineJoin(instance, tables, list, combinable);
    list->First();
    list->DeleteCurrent();
    list->First();
    return this;
}

SQLRowSource *SQLRSFilter::CreateJoin(SQLJoinType type, SQLRowSource **other, SQLRSSCSearchCond *joinCondition,
                                      Bool *created) {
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
        SQLSimplifyTreeVisitor visitor(info->columnUsageInfo, SQLRSSimplifyInfo::AllLangs());
        condition->AcceptVisit(visitor);
    }
    child = child->SimplifyTree(info);
    if (info && condition && info->columnIdMapping.NrElements() > 0) info->Renumber(condition);
    return this;
}
