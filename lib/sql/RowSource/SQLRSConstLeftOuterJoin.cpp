// The constant left outer join: its one NULL row, its merge into a driver fetch and its
// condition moved into the child.
#include "sql/RowSource/SQLRSConstLeftOuterJoin.h"

#include "sql/Abort/SQLAbort.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/NetWork/SQLDatabaseInstance.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SQLRSFetch.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSJoinCommon.h"
#include "sql/RowSource/SQLRSNullExtension.h"
#include "sql/RowSource/SQLRSSimplifyInfo.h"
#include "sql/Visitors/SQLSimplifyTreeVisitor.h"
#include "sql/Visitors/SQLVisitor.h"

// Delivers the child's rows that pass the condition, or one row of NULLs when no row passes.
// During optimisation the join either merges into the child's driver fetch through CombineJoin,
// which destroys this node, or stays and hands its condition to the child through OptimizeJoin. A
// join that stays copies each row into its own value stores, since the NULL row must not be
// written into the child's. Exec, Fetch and Break share fetchState, which records whether a row
// has been delivered and whether the child is finished.
SQLRowSource *SQLRSConstLeftOuterJoin::DoClone(const List<SQLParameter *> *parameters) const {
    return new SQLRSConstLeftOuterJoin(child->Clone(parameters), condition ? condition->Clone(parameters) : nullptr);
}

void SQLRSConstLeftOuterJoin::GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) {
    child->GetColumnRefs(level, type, list);
    if (condition) condition->GetColumnRefs(level, type, list);
}

void SQLRSConstLeftOuterJoin::CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) {
    child->CRefs2ParameterRefs(level, columns, parameters);
    if (condition) condition->CRefs2ParameterRefs(level, columns, parameters);
}

SQLRowSource *SQLRSConstLeftOuterJoin::SimplifyTree(SQLRSSimplifyInfo *info) {
    SQLRSSimplifyInfo::Trace(this, "SQLRSConstLeftOuterJoin", info, "in");
    // The condition is visited with the column usage info before the child is simplified, so that
    // the columns it needs are known by then.
    if (info && condition) {
        SQLSimplifyTreeVisitor visitor(info->columnUsageInfo, SQLRSSimplifyInfo::AllLangs());
        condition->AcceptVisit(visitor);
    }
    child = child->SimplifyTree(info);
    // A filled mapping means that columns have new numbers: the cached descriptors no longer fit,
    // and the condition must follow the new numbering.
    if (info && info->columnIdMapping.NrElements() > 0) {
        descriptors.clear();
        if (condition) info->Renumber(condition);
    }
    SQLRSSimplifyInfo::Trace(this, "SQLRSConstLeftOuterJoin", info, "out");
    return this;
}

SQLRowSource *SQLRSConstLeftOuterJoin::OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *conditions) {
    return SQLRSCombineOrOptimizeJoin(this, hints, conditions);
}

// Filtering below the join gives the same result as testing here: if the child then yields
// nothing, DoFetch still makes the NULL row. Whatever the child refuses becomes a filter directly
// above it, so this node has no condition left to evaluate.
SQLRowSource *SQLRSConstLeftOuterJoin::OptimizeJoin(SQLHints *hints) {
    child = child->OptimizeTree(hints, nullptr);
    if (!condition) return this;
    SQLRSSCSearchCond *rest = nullptr;
    SQLRSSCSearchCond *moved = condition;
    // Cleared before the push, because the condition now belongs to the child or to the filter and
    // the destructor must not delete it too.
    condition = nullptr;
    child = child->PushFilter(moved, &rest);
    if (rest) child = new SQLRSFilter(child, rest);
    return this;
}

void SQLRSConstLeftOuterJoin::OptimizeNode() {
    child->OptimizeNode();
    if (condition) condition = condition->Optimize();
}

// On success the returned fetch replaces this node, which is deleted, so the caller must go on
// with the result only. On each refusal the instance is deleted and set to null, combinable is
// false and the join remains usable.
SQLRowSource *SQLRSConstLeftOuterJoin::CombineJoin(SQLDatabaseInstance **instance, int *tables,
                                                   List<const SQLRSSCSearchCond *> *conditions, Bool *combinable) {
    int childTables = 0;
    child = child->CombineJoin(instance, &childTables, conditions, combinable);
    if (!*combinable) {
        delete *instance;
        *instance = nullptr;
        return this;
    }
    // The join adds one table to those of the child: with 2 tables below and a maximum of 2, 2 < 3
    // refuses the merge.
    if ((*instance)->MaxTablesJoined() < childTables + 1) {
        delete *instance;
        *instance = nullptr;
        *combinable = false;
        return this;
    }
    SQLRSSCSearchCond *joinCondition = condition;
    condition = nullptr;
    if ((*instance)->SupportsDerivedTables()) {
        // The fetch takes the child's filter first; a part it refuses keeps the join here.
        if (auto *filter = dynamic_cast<SQLRSFilter *>(child)) {
            SQLRSSCSearchCond *own = nullptr, *refused = nullptr;
            child = filter->PullFilter(&own);
            child = child->PushFilter(own, &refused);
            if (refused) child = new SQLRSFilter(child, refused);
        }
    } else {
        // A filter on the child cannot stay below the merged fetch. Lifted as a null
        // generator it would turn each row it rejects into a NULL row; joined to the
        // condition it rejects exactly the rows it rejected below.
        SQLRSSCSearchCond *lifted = nullptr;
        child = child->PullFilter(&lifted);
        if (lifted) joinCondition = joinCondition ? new SQLRSSCAnd(joinCondition, lifted) : lifted;
    }
    // A filter still on top of the child rules out the merge, because the fetch would not apply
    // it. Both that case and a refusal by the fetch give null and share the way back below.
    SQLRSFetch *source = dynamic_cast<SQLRSFilter *>(child) ? nullptr : child->CreateConstLeftOuterJoin(joinCondition);
    if (!source) {
        // Refused before the fetch changed: the join runs here (a lifted filter in its
        // condition).
        condition = joinCondition;
        delete *instance;
        *instance = nullptr;
        *combinable = false;
        return this;
    }
    *tables = childTables + 1;
    // The child must be detached before the delete, as it lives on in the merged fetch. The
    // condition was already cleared above, so the destructor deletes neither.
    child = nullptr;
    delete this;
    return source;
}

// The condition is tested here on the child's output, so the columns it reads must survive the
// projection. Missing ones are appended to the caller's list, and the condition is then renumbered
// to list positions. With columns 5 and 1 requested and a condition on 3, the list becomes 5, 1, 3
// and the condition reads position 2. Duplicate removal is declined.
SQLRowSource *SQLRSConstLeftOuterJoin::PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) {
    *distinct = false;
    pSQLRSSCColumnRefList refs;
    if (condition) {
        condition->GetColumnRefs(0, CURRENT_LEVEL, &refs);
        const int n = GetNumCols();
        std::vector<bool> projected(n, false);
        for (Bool more = list->First(); more; more = list->Next())
            if (list->GetCurrent()->IsColumnRef()) {
                const int c = static_cast<SQLRSSCColumnRef *>(list->GetCurrent().Get())->GetColumnId();
                if (c >= 0 && c < n) projected[c] = true;
            }
        for (Bool more = refs.First(); more; more = refs.Next()) {
            const int c = refs.GetCurrent()->GetColumnId();
            if (c < 0 || c >= n || projected[c]) continue;
            // Marked at once, so a column the condition uses twice is appended only once.
            projected[c] = true;
            list->Append(RefPtr<SQLRSSCValueExpr>(new SQLRSSCColumnRef(0, c, GetColumnDescriptor(c))));
        }
    }
    Bool flag = false;
    child = child->PushProject(list, &flag);
    if (condition) {
        std::vector<int> position;
        int k = 0;
        for (Bool more = list->First(); more; more = list->Next(), ++k) {
            if (!list->GetCurrent()->IsColumnRef()) continue;
            const int c = static_cast<SQLRSSCColumnRef *>(list->GetCurrent().Get())->GetColumnId();
            if (c >= static_cast<int>(position.size())) position.resize(c + 1, -1);
            // The first occurrence wins: for a list 4, 2, 4, column 4 maps to position 0.
            // Expressions that are not column references take up a position but get no entry.
            if (position[c] < 0) position[c] = k;
        }
        for (Bool more = refs.First(); more; more = refs.Next()) {
            const int c = refs.GetCurrent()->GetColumnId();
            if (c >= 0 && c < static_cast<int>(position.size()) && position[c] >= 0)
                refs.GetCurrent()->SetColumnId(position[c]);
        }
    }
    descriptors.clear();
    return this;
}

// The child is prepared first because its value store addresses are collected here. From then on
// DoGetValueStoreAddr answers this node's own stores, where both real rows and the NULL row
// appear.
void SQLRSConstLeftOuterJoin::DoPrepare(SQLRSPrepareContext *context) {
    child->Prepare(context);
    const int n = child->GetNumCols();
    if (condition) PrepareOverChild(context, child, condition);
    // At least one store is allocated, since a null pointer in own means "not prepared yet".
    own = std::make_unique<SQLValueStore[]>(n > 0 ? n : 1);
    sources.clear();
    for (int c = 0; c < n; ++c) {
        SQLInitialiseNullStore(own[c], child->GetColumnDescriptor(c));
        sources.push_back(child->GetValueStoreAddr(c));
    }
}

// Copies the child's descriptors on first use and marks each column nullable, because the NULL row
// can put NULL anywhere. Returned pointers hold until the cache is cleared by SimplifyTree or
// PushProject.
const SQLColumnDescriptor *SQLRSConstLeftOuterJoin::DoGetColumnDescriptor(int column) {
    if (descriptors.empty()) {
        const int n = child->GetNumCols();
        for (int c = 0; c < n; ++c) {
            descriptors.push_back(*child->GetColumnDescriptor(c));
            descriptors.back().nullable = TV_TRUE;
        }
    }
    if (column < 0 || column >= static_cast<int>(descriptors.size())) return nullptr;
    return &descriptors[column];
}

const SQLValueStore *SQLRSConstLeftOuterJoin::DoGetValueStoreAddr(int column) {
    if (!own) return child->GetValueStoreAddr(column);
    if (column < 0 || column >= static_cast<int>(sources.size())) return nullptr;
    return &own[column];
}

void SQLRSConstLeftOuterJoin::DoExec() {
    child->Exec();
    fetchState = NoRowYet;
}

// With child values 3 and 8 and a condition that wants more than 5, the first call skips 3 and
// returns 8, and the second finds the end and returns 0. With only 3, the first call returns the
// NULL row and the second returns 0.
int SQLRSConstLeftOuterJoin::DoFetch() {
    if (fetchState == Done) return 0;
    while (child->Fetch()) {
        // An unknown result rejects the row just as false does.
        if (condition && condition->Evaluate() != TV_TRUE) continue;
        for (std::size_t c = 0; c < sources.size(); ++c) own[c].Copy(sources[c]);
        fetchState = Delivered;
        return 1;
    }
    child->Break();
    const bool none = fetchState == NoRowYet;
    // Set before the NULL row is returned, so the next call ends at once and DoBreak does not
    // break the child again.
    fetchState = Done;
    if (!none) return 0;
    for (std::size_t c = 0; c < sources.size(); ++c) SQLNullExtend(own[c]);
    return 1;
}

void SQLRSConstLeftOuterJoin::DoBreak() {
    if (fetchState != Done) child->Break();
    if (condition) condition->Reset();
    fetchState = Done;
}

void SQLRSConstLeftOuterJoin::DoLog() {
    SQLLogger &log = *SQLLogger::Instance();
    if (!log.LogFlagIsSet(SQLLogger::Always)) return;
    log << "SQLRSConstLeftOuterJoin(" << endl << incind;
    log << "ChildRS: ";
    child->Log();
    SQLRSLogJoinCondition(condition);
    log << decind << ")" << endl;
}

// The condition is visited last, after the child has been replaced in the visitor's scope.
void SQLRSConstLeftOuterJoin::DoAcceptVisit(SQLVisitor &visitor) {
    child->AcceptVisit(visitor);
    visitor.VisitSQLRSConstLeftOuterJoin(this);
    ReplaceChildInScope(visitor);
    if (condition) condition->AcceptVisit(visitor);
}

// A condition must not be lifted out of this join: above it, it would also test the NULL row.
SQLRowSource *SQLRSConstLeftOuterJoin::PullFilter(SQLRSSCSearchCond **) {
    SQLAbort("lib/sql/RowSource/SQLRSConstLeftOuterJoin", 231,
             "Unexpected message SQLRSConstLeftOuterJoin::PullFilter");
}

SQLRowSource *SQLRSConstLeftOuterJoin::PullNullify(intList **, SQLRSSCSearchCond **) {
    SQLAbort("lib/sql/RowSource/SQLRSConstLeftOuterJoin", 236,
             "Unexpected message SQLRSConstLeftOuterJoin::PullNullify");
}
