// The union's share of optimisation and simplification: handing the whole union to one
// driver, taking an ORDER BY over by sorting both branches, and one renumbering of the
// consumer's columns for both branches.
#include <vector>

#include "sql/NetWork/SQLDatabaseInstance.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/SQLRSSimplifyInfo.h"
#include "sql/RowSource/SQLRSSort.h"
#include "sql/RowSource/SQLRSUnion.h"
#include "sql/VTNode/SQLSortSpec.h"
#include "sql/Visitors/SQLDBInstanceVisitors.h"

namespace {
// Reshapes a union while the execution tree is being optimised. SimplifyTree lets each branch drop
// unused columns and then brings the two numberings together, while OptimizeTree optimises the
// branches and tries to replace the union by a single source when both use the same database.
// PushSort settles one NULL placement for both branches before it adds any sort. Filters and
// projections stay above the union. Calls that return a row source may have deleted the receiver,
// so callers must go on with the returned pointer.
bool compatible(const SQLDatabaseInstance *a, const SQLDatabaseInstance *b) { return a && b && a->IsSameDatabase(b); }

// The answer is gathered by walking the whole branch; a null result makes compatible() refuse the
// pair.
const SQLDatabaseInstance *instanceOf(SQLRowSource *branch) {
    SQLGetDBInstanceVisitor visitor;
    branch->AcceptVisit(visitor);
    return visitor.GetResult();
}

// The mapping as one entry per old column (an empty mapping keeps every column).
std::vector<int> mappingOf(const SQLRSSimplifyInfo &info, int numCols) {
    std::vector<int> map(numCols);
    // With three columns an empty mapping gives 0, 1, 2. A filled one is copied as it is, with a
    // negative entry for a dropped column.
    for (int c = 0; c < numCols; ++c) map[c] = info.columnIdMapping.NrElements() > 0 ? info.columnIdMapping[c] : c;
    return map;
}
}  // namespace

SQLRowSource *SQLRSUnion::OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *conditions) {
    left = left->OptimizeTree(hints, conditions);
    right = right->OptimizeTree(hints, conditions);
    // Tested after both branches were optimised, since either may have become a different subtree
    // by then.
    if (!compatible(instanceOf(left), instanceOf(right))) return this;
    // The right branch is asked to take in the left one; null means it declined, and the union
    // stays with both branches in place.
    SQLRowSource *united = right->CreateUnion(left, all);
    if (!united) return this;
    // The united source has taken over the branches, so this node lets go of them before it
    // deletes itself. No member may be touched after that.
    left = right = nullptr;
    delete this;
    return united;
}

void SQLRSUnion::OptimizeNode() {
    left->OptimizeNode();
    right->OptimizeNode();
}

void SQLRSUnion::PushHints(SQLHints *hints) {
    left->PushHints(hints);
    right->PushHints(hints);
}

// The whole condition goes back through rest, so the caller still has to evaluate it above the
// union.
SQLRowSource *SQLRSUnion::PushFilter(SQLRSSCSearchCond *condition, SQLRSSCSearchCond **rest) {
    *rest = condition;
    return this;
}

SQLRowSource *SQLRSUnion::PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) {
    // The requested expressions are not computed here. The list is refilled with plain references
    // to the present output, so for two columns it ends as columns 0 and 1, and the caller
    // projects from those.
    list->Empty();
    const int n = GetNumCols();
    for (int c = 0; c < n; ++c)
        list->Append(RefPtr<SQLRSSCValueExpr>(new SQLRSSCColumnRef(0, c, GetColumnDescriptor(c))));
    *distinct = false;
    return this;
}

Bool SQLRSUnion::RowSetIsPrepared() {
    // The right branch is not asked when the left one already says no.
    prepared = left->RowSetIsPrepared() && right->RowSetIsPrepared();
    return prepared;
}

Bool SQLRSUnion::PushSort(SQLSortSpecList *specs, SQLTruthValue *requested) {
    // A nullability that is not known counts as nullable, because only TV_FALSE rules NULLs out.
    // These helpers move the list's own cursor, so they must not be nested in another walk over
    // specs.
    auto nullableSorted = [&](SQLRowSource *branch) {
        for (Bool more = specs->First(); more; more = specs->Next())
            if (branch->GetColumnDescriptor(specs->GetCurrent().GetColumn())->nullable != TV_FALSE) return true;
        return false;
    };
    // Each branch gets a list of its own, because a branch that accepts the sort owns it. A
    // language is kept only where that branch's column is of type JSQL_ML_STRING; elsewhere the
    // entry is rebuilt with -1, with the same column and direction.
    auto branchList = [&](SQLRowSource *branch) {
        auto *list = new SQLSortSpecList;
        for (Bool more = specs->First(); more; more = specs->Next()) {
            const SQLSortSpec &s = specs->GetCurrent();
            const bool keep =
                s.GetLanguage() == -1 || branch->GetColumnDescriptor(s.GetColumn())->type == JSQL_ML_STRING;
            list->Append(keep ? s : SQLSortSpec(s.GetColumn(), -1, s.GetDirection()));
        }
        return list;
    };
    auto copyOfRequested = [&] {
        auto *list = new SQLSortSpecList;
        for (Bool more = specs->First(); more; more = specs->Next()) list->Append(specs->GetCurrent());
        return list;
    };
    SQLTruthValue placement = *requested;
    // What each branch needs afterwards: its refused list under a sort of its own, or (it
    // took the sort without a NULL placement it could name) a sort of the requested list.
    struct Offer {
        SQLSortSpecList *refused = nullptr;
        bool ownSort = false;
        SQLTruthValue answered = TV_UNKNOWN;
    } offers[2];
    SQLRowSource **branches[2] = {&left, &right};
    // The left answer becomes the wish put to the right branch. If nothing was requested, left
    // answers TV_TRUE and right TV_FALSE, placement ends as TV_FALSE; left then disagrees and is
    // sorted again below.
    for (int b = 0; b < 2; ++b) {
        SQLRowSource *branch = *branches[b];
        const bool nullable = nullableSorted(branch);
        SQLSortSpecList *list = branchList(branch);
        // Without nullable sort columns the placement cannot matter, so none is asked for and the
        // answer is ignored.
        SQLTruthValue p = nullable ? placement : TV_UNKNOWN;
        if (!branch->PushSort(list, &p)) {
            // A refused list still belongs to this method and is later handed to the sort placed
            // above the branch.
            offers[b].refused = list;
            continue;
        }
        if (!nullable) continue;
        if (p == TV_UNKNOWN) {
            offers[b].ownSort = true;
        } else {
            placement = p;
            offers[b].answered = p;
        }
    }
    // No branch named a placement and none was requested, so NULLs go last.
    if (placement == TV_UNKNOWN) placement = TV_TRUE;
    nullsAfterData = placement != TV_FALSE;
    // Runs only after both offers, because an added sort needs the final placement and the right
    // branch may still have changed it.
    for (int b = 0; b < 2; ++b) {
        // A branch that places NULLs otherwise than the merge expects is sorted again.
        if (offers[b].answered != TV_UNKNOWN && offers[b].answered != placement) offers[b].ownSort = true;
        if (offers[b].refused)
            *branches[b] = new SQLRSSort(*branches[b], offers[b].refused, nullsAfterData);
        else if (offers[b].ownSort)
            *branches[b] = new SQLRSSort(*branches[b], copyOfRequested(), nullsAfterData);
    }
    // Returning true takes over specs, so a list from an earlier sort has to go first.
    delete sortSpecs;
    sortSpecs = specs;
    merge = true;
    *requested = placement;
    return true;
}

SQLRowSource *SQLRSUnion::CombineJoin(SQLDatabaseInstance **instance, int *tables, List<const SQLRSSCSearchCond *> *,
                                      Bool *combinable) {
    SQLDatabaseInstance *li = nullptr, *ri = nullptr;
    int lt = 0, rt = 0;
    Bool lc = false, rc = false;
    // Both branches are asked even if the left one declines, and each may come back as a new root.
    left = left->CombineJoin(&li, &lt, nullptr, &lc);
    right = right->CombineJoin(&ri, &rt, nullptr, &rc);
    if (lc && rc && compatible(li, ri)) {
        // Both instances name the same database, so one is enough: the left one goes to the caller
        // and the right one is released. On refusal both are released and the caller gets neither.
        delete ri;
        *instance = li;
        *tables = lt;
        *combinable = true;
        return this;
    }
    delete li;
    delete ri;
    *combinable = false;
    return this;
}

SQLRowSource *SQLRSUnion::CreateJoin(SQLJoinType type, SQLRowSource **other, SQLRSSCSearchCond *condition,
                                     Bool *created) {
    // A union has no join form of its own, but a single source replacing it might. If OptimizeTree
    // returns another pointer, this object is already deleted and only self may be used.
    SQLRowSource *self = OptimizeTree(nullptr, nullptr);
    if (self != this) return self->CreateJoin(type, other, condition, created);
    *created = false;
    return this;
}

SQLRowSource *SQLRSUnion::CreateJoin(SQLJoinType type, SQLRSFetch **fetch, SQLRSSCSearchCond *condition,
                                     Bool *created) {
    SQLRowSource *self = OptimizeTree(nullptr, nullptr);
    if (self != this) return self->CreateJoin(type, fetch, condition, created);
    *created = false;
    return this;
}

SQLRowSource *SQLRSUnion::SimplifyTree(SQLRSSimplifyInfo *info) {
    SQLRSSimplifyInfo::Trace(this, "SQLRSUnion", info, "in");
    if (!info || !all) {
        // Every column takes part in the duplicate test: the branches keep them all.
        left = left->SimplifyTree(nullptr);
        right = right->SimplifyTree(nullptr);
        SQLRSSimplifyInfo::Trace(this, "SQLRSUnion", info, "out");
        return this;
    }
    // Taken before the branches shrink, because both mappings are indexed by the old column
    // numbers.
    const int n = left->GetNumCols();
    // The right branch gets its own copy of the consumer's usage.
    SQLRSSimplifyInfo *rightInfo = info->Split(0);
    info->columnUsageInfo->Join(0, rightInfo->columnUsageInfo);
    left = left->SimplifyTree(info);
    // Copied now, because info is emptied and refilled later to carry the answer for the consumer.
    std::vector<int> leftMap = mappingOf(*info, n);
    right = right->SimplifyTree(rightInfo);
    std::vector<int> rightMap = mappingOf(*rightInfo, n);
    delete rightInfo;
    reconcileMappings(info, n, std::move(leftMap), std::move(rightMap));
    descriptors.clear();
    SQLRSSimplifyInfo::Trace(this, "SQLRSUnion", info, "out");
    return this;
}

void SQLRSUnion::reconcileMappings(SQLRSSimplifyInfo *info, int n, std::vector<int> leftMap,
                                   std::vector<int> rightMap) {
    // The left branch's own answer is cleared so that only the mapping common to both branches
    // reaches the consumer.
    info->columnIdMapping.Shrink(0);
    if (leftMap == rightMap) {
        // Looks for any sign of a change. If there is none, the mapping stays empty, which tells
        // the consumer that all columns kept their numbers.
        for (int c = 0; c < n; ++c)
            if (leftMap[c] != c || left->GetNumCols() != n) {
                for (int k = 0; k < n; ++k) info->columnIdMapping.Insert(leftMap[k]);
                return;
            }
        return;
    }
    // The branches kept different columns: each keeps only those both kept, in order.
    auto narrow = [&](SQLRowSource *branch, const std::vector<int> &map) {
        auto *list = new SQLRSSCValueExprRefPtrList;
        for (int c = 0; c < n; ++c)
            if (leftMap[c] >= 0 && rightMap[c] >= 0)
                list->Append(
                    RefPtr<SQLRSSCValueExpr>(new SQLRSSCColumnRef(0, map[c], branch->GetColumnDescriptor(map[c]))));
        // If no column survives in both, each branch still delivers its column 0, so that rows
        // keep coming with equal column counts.
        if (list->NrElements() == 0)
            list->Append(RefPtr<SQLRSSCValueExpr>(new SQLRSSCColumnRef(0, 0, branch->GetColumnDescriptor(0))));
        return new SQLRSProject(branch, list, false);
    };
    left = narrow(left, leftMap);
    right = narrow(right, rightMap);
    int next = 0;
    // Numbers the survivors in order; the example above gives 0, -1, 1.
    for (int c = 0; c < n; ++c) info->columnIdMapping.Insert(leftMap[c] >= 0 && rightMap[c] >= 0 ? next++ : -1);
}
