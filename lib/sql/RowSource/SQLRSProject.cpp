// The projection row source: evaluation with DISTINCT, optimisation over what its child
// takes, sort translation and its share of simplification.
#include "sql/RowSource/SQLRSProject.h"

#include <unordered_map>

#include "sql/Abort/SQLAbort.h"
#include "sql/Exception/SQLException.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/NetWork/SQLDatabaseInstance.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCConstants.h"
#include "sql/RowSource/SC/SQLRSSCSearchCond.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/RowSource/SQLRSSimplifyInfo.h"
#include "sql/VTNode/SQLSortSpec.h"
#include "sql/Visitors/SQLDBInstanceVisitors.h"
#include "sql/Visitors/SQLSimplifyTreeVisitor.h"

using ExprRef = RefPtr<SQLRSSCValueExpr>;

// Computes a list of expressions over each child row and, for DISTINCT, lets repeated rows through
// once. OptimizeTree first offers the list to the child and then either dissolves or rewrites its
// own expressions to the columns the child now delivers. DoPrepare binds the expressions to the
// child's columns, and DoFetch evaluates them in the stores whose addresses it published. The
// descriptors are a cache of the list, so code that changes the list must update or clear them.
// The operator owns the list, whose nodes are counted references that a child may share while
// optimising.
SQLRSProject::SQLRSProject(SQLRowSource *child, SQLRSSCValueExprRefPtrList *list, Bool distinct)
    : SQLRSOneChild(child), list(list), distinct(distinct) {}

SQLRSProject::~SQLRSProject() {
    distinctRows.reset();
    delete list;
}

// Returns plain pointers that stay valid only while the list holds the nodes. The call moves the
// list's cursor, so it must not be made inside a loop over the list; loops that replace or delete
// entries walk the list directly.
std::vector<SQLRSSCValueExpr *> SQLRSProject::expressions() const {
    std::vector<SQLRSSCValueExpr *> out;
    for (Bool more = list->First(); more; more = list->Next()) out.push_back(list->GetCurrent().Get());
    return out;
}

SQLRowSource *SQLRSProject::DoClone(const List<SQLParameter *> *parameters) const {
    auto *copy = new SQLRSSCValueExprRefPtrList;
    for (SQLRSSCValueExpr *e : expressions()) copy->Append(ExprRef(e->Clone(parameters)));
    return new SQLRSProject(child->Clone(parameters), copy, distinct);
}

void SQLRSProject::buildDescriptors() {
    // Built on first request and then kept. OptimizeTree clears the cache because its rewriting
    // can change the list.
    if (!descriptors.empty() || list->NrElements() == 0) return;
    for (SQLRSSCValueExpr *e : expressions())
        descriptors.push_back(std::make_unique<SQLColumnDescriptor>(e->GetColumnDescriptor()));
}

const SQLColumnDescriptor *SQLRSProject::DoGetColumnDescriptor(int column) {
    buildDescriptors();
    if (column < 0 || column >= static_cast<int>(descriptors.size())) return nullptr;
    return descriptors[column].get();
}

const SQLValueStore *SQLRSProject::DoGetValueStoreAddr(int column) {
    if (column < 0 || column >= static_cast<int>(addresses.size())) return nullptr;
    return addresses[column];
}

void SQLRSProject::DoPrepare(SQLRSPrepareContext *context) {
    child->Prepare(context);
    // The expressions refer to the child's columns, so its scope must be in place while they are
    // prepared, and it must be removed again on failure as well.
    PushChildScope(context, child);
    prepared.clear();
    results.clear();
    try {
        for (SQLRSSCValueExpr *e : expressions()) {
            results.push_back(e->Prepare(context));
            // An expression with nothing to evaluate, such as a constant, still delivers its store
            // through results but is left out of the work done for each row.
            if (!e->EvaluatesNothing()) prepared.push_back(e);
        }
    } catch (...) {
        PopChildScope(context);
        throw;
    }
    PopChildScope(context);
    addresses = results;
    distinctRows.reset();
    distinctOutput.reset();
    if (distinct) {
        buildDescriptors();
        std::vector<const SQLColumnDescriptor *> columns;
        for (auto &d : descriptors) columns.push_back(d.get());
        distinctRows = std::make_unique<SQLRSDistinctIndex>(static_cast<int>(columns.size()), columns.data());
        // Rows put aside come back after the child's last row, so DISTINCT delivers from stores of its own.
        distinctOutput = std::make_unique<SQLValueStore[]>(results.size() > 0 ? results.size() : 1);
        // Callers get the projection's own stores, while results keeps pointing at the
        // expressions' stores, which Offer and Copy read from.
        for (std::size_t c = 0; c < results.size(); ++c) addresses[c] = &distinctOutput[c];
    }
}

int SQLRSProject::DoFetch() {
    if (!distinct) {
        if (!child->Fetch()) return 0;
        for (SQLRSSCValueExpr *e : prepared) e->Evaluate();
        return 1;
    }
    // Whatever fails, no file of the rows put aside stays behind.
    try {
        // Once the child has reported its end, childDone keeps later calls from fetching from it
        // again; they go straight to the rows put aside.
        while (!childDone) {
            if (!child->Fetch()) {
                childDone = true;
                break;
            }
            for (SQLRSSCValueExpr *e : prepared) e->Evaluate();
            // A row that is refused is not delivered at this point, and the loop goes on with the
            // next child row.
            if (distinctRows->Offer(results.data())) {
                for (std::size_t c = 0; c < results.size(); ++c) distinctOutput[c].Copy(results[c]);
                return 1;
            }
        }
        return distinctRows->NextPutAside(distinctOutput.get()) ? 1 : 0;
    } catch (...) {
        distinctRows->Empty();
        throw;
    }
}

void SQLRSProject::DoExec() {
    childDone = false;
    child->Exec();
}

void SQLRSProject::DoBreak() {
    if (distinctRows) distinctRows->Empty();
    childDone = false;
    // The expressions are reset too, so nothing they hold carries over into the next execution.
    for (SQLRSSCValueExpr *e : expressions()) e->Reset();
    child->Break();
}

void SQLRSProject::DoAcceptVisit(SQLVisitor &visitor) {
    acceptVisit(
        visitor,
        [&] {
            for (SQLRSSCValueExpr *e : expressions()) e->AcceptVisit(visitor);
        },
        [&] { visitor.VisitSQLRSProject(this); });
}

void SQLRSProject::DoLog() {
    logBlock("SQLRSProject(", [&](SQLLogger &log) {
        if (distinct) log << "distinct" << endl;
        log << "Projection list: ";
        const char *sep = "";
        for (SQLRSSCValueExpr *e : expressions()) {
            log << sep;
            e->Log();
            sep = ", ";
        }
        log << endl;
    });
}

void SQLRSProject::OptimizeNode() {
    for (SQLRSSCValueExpr *e : expressions()) e->Optimize();
    child->OptimizeNode();
}

void SQLRSProject::GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *refs) {
    for (SQLRSSCValueExpr *e : expressions()) e->GetColumnRefs(level, type, refs);
    child->GetColumnRefs(level, type, refs);
}

void SQLRSProject::CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) {
    for (Bool more = list->First(); more; more = list->Next()) {
        SQLRSSCValueExpr *e = list->GetCurrent().Get();
        // Only a bare reference is exchanged as a whole and needs a new list entry. Other
        // expressions stay in the list and exchange the references inside themselves.
        if (e->IsColumnRef()) {
            // A replaced reference deletes itself, which a shared node must not do: replace a copy.
            SQLRSSCValueExpr *replacement = e->Clone(nullptr)->CRefs2ParameterRefs(level, columns, parameters);
            list->SetCurrent(ExprRef(replacement));
        } else {
            e->CRefs2ParameterRefs(level, columns, parameters);
        }
    }
    child->CRefs2ParameterRefs(level, columns, parameters);
}

SQLRowSource *SQLRSProject::PullFilter(SQLRSSCSearchCond **) {
    SQLAbort("lib/sql/RowSource/SQLRSProject", 466, "Unexpected message SQLRSProject::PullFilter");
}

SQLRowSource *SQLRSProject::PullNullify(intList **, SQLRSSCSearchCond **) {
    SQLAbort("lib/sql/RowSource/SQLRSProject", 477, "Unexpected message SQLRSProject::PullNullify");
}

SQLRowSource *SQLRSProject::OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *) {
    child = child->OptimizeTree(hints, nullptr);
    // The width is taken before PushProject because the expressions still use the old numbering,
    // and position is indexed by it.
    const int m = child->GetNumCols();
    SQLRSSCValueExprRefPtrList work;
    // The working list shares its nodes with the projection's list, so the child can change the
    // working list freely while the original order is kept here.
    for (Bool more = list->First(); more; more = list->Next()) work.Append(list->GetCurrent());
    Bool flag = distinct;
    child = child->PushProject(&work, &flag);
    // The flag goes in as "DISTINCT wanted" and comes back true only if the child has taken it
    // over. It must not be done twice.
    if (flag) distinct = false;

    std::vector<SQLRSSCValueExpr *> offered;
    for (Bool more = work.First(); more; more = work.Next()) offered.push_back(work.GetCurrent().Get());
    const std::vector<SQLRSSCValueExpr *> own = expressions();
    // If the child delivers the same expressions in the same order and no DISTINCT is left to do,
    // the projection adds nothing.
    if (!distinct && offered.size() == own.size()) {
        bool same = true;
        for (std::size_t i = 0; i < own.size() && same; ++i) same = own[i]->IsSameValueExpr(offered[i]);
        if (same) return dissolve();
    }

    // Maps an old child column to its place in the child's new output. If four columns were cut
    // down to c1 and c3, position is -1, 0, -1, 1, and an expression c3 + 1 is renumbered to read
    // column 1.
    std::vector<int> position(m > 0 ? m : 0, -1);
    for (std::size_t j = 0; j < offered.size(); ++j) {
        if (!offered[j]->IsColumnRef()) continue;
        const int c = static_cast<SQLRSSCColumnRef *>(offered[j])->GetColumnId();
        if (c >= 0 && c < m && position[c] < 0) position[c] = static_cast<int>(j);
    }
    // The first position of each node the child kept in the working list.
    std::unordered_map<const SQLRSSCValueExpr *, int> offeredAt;
    for (std::size_t j = 0; j < offered.size(); ++j) offeredAt.emplace(offered[j], static_cast<int>(j));
    auto referenceTo = [&](int j) { return ExprRef(new SQLRSSCColumnRef(0, j, child->GetColumnDescriptor(j))); };
    std::size_t from = 0;  // after the last one found the same
    for (Bool more = list->First(); more; more = list->Next()) {
        SQLRSSCValueExpr *e = list->GetCurrent().Get();
        // A node that the child still holds must not be renumbered in place, since that would
        // change the child's copy too. It is replaced by a new reference to the child's output
        // column.
        const auto at = offeredAt.find(e);
        int taken = at != offeredAt.end() ? at->second : -1;
        pSQLRSSCColumnRefList refs;
        e->GetColumnRefs(0, CURRENT_LEVEL, &refs);
        bool allPositioned = true;
        for (Bool r = refs.First(); r; r = refs.Next()) {
            const int c = refs.GetCurrent()->GetColumnId();
            allPositioned = allPositioned && c >= 0 && c < m && position[c] >= 0;
        }
        // Everything the expression reads is still delivered, so it continues to be computed here.
        // An expression without references, such as a constant, passes this test unchanged.
        if (taken < 0 && allPositioned) {
            for (Bool r = refs.First(); r; r = refs.Next())
                refs.GetCurrent()->SetColumnId(position[refs.GetCurrent()->GetColumnId()]);
            continue;
        }
        // The child computes the expression: one that is the same, looked for after the last
        // one found, where a child that keeps the order has it.
        for (std::size_t k = 0; k < offered.size() && taken < 0; ++k) {
            // The search starts after the last match and wraps round: with three offered entries
            // and from at 1 the order is 1, 2, 0. Two equal expressions are thus matched to two
            // different columns where the child has both.
            const std::size_t j = (from + k) % offered.size();
            if (e->IsSameValueExpr(offered[j])) taken = static_cast<int>(j);
        }
        // The expression can neither be computed here nor read from the child, so going on would
        // deliver wrong values.
        if (taken < 0) throw SQLException("QP999", 215, "Projection lost an expression during optimisation");
        from = static_cast<std::size_t>(taken) + 1;
        list->SetCurrent(referenceTo(taken));
    }
    descriptors.clear();
    return this;
}

// Takes over neither the expressions nor DISTINCT. It answers with one reference per column it
// delivers, and the projection above then finds every column at its old number.
SQLRowSource *SQLRSProject::PushProject(SQLRSSCValueExprRefPtrList *offered, Bool *distinctWanted) {
    *distinctWanted = false;
    offered->Empty();
    const int n = GetNumCols();
    for (int i = 0; i < n; ++i) offered->Append(ExprRef(new SQLRSSCColumnRef(0, i, GetColumnDescriptor(i))));
    return this;
}

// Translates each sort column into the child's numbering. For the list c4, 7, c4, c1 + 1 a sort on
// columns 2, 1, 0 becomes a sort on c4 alone, while a sort on column 3 is refused because the
// child does not have that value.
Bool SQLRSProject::PushSort(SQLSortSpecList *specs, SQLTruthValue *nullsAfterData) {
    constexpr int kConstant = -1, kBlocked = -2;
    std::vector<int> mapping;
    for (SQLRSSCValueExpr *e : expressions()) {
        if (e->IsColumnRef())
            mapping.push_back(static_cast<SQLRSSCColumnRef *>(e)->GetColumnId());
        else if (e->IsIntegerConst())
            mapping.push_back(kConstant);
        else
            mapping.push_back(kBlocked);
    }
    auto *translated = new SQLSortSpecList;
    for (Bool more = specs->First(); more; more = specs->Next()) {
        const SQLSortSpec &sortKey = specs->GetCurrent();
        const int c = sortKey.GetColumn();
        const int target = c >= 0 && c < static_cast<int>(mapping.size()) ? mapping[c] : kBlocked;
        if (target == kBlocked) {
            delete translated;
            return false;
        }
        // A constant is equal in every row and cannot affect the order.
        if (target == kConstant) continue;
        bool present = false;
        for (Bool t = translated->First(); t && !present; t = translated->Next())
            present = translated->GetCurrent().GetColumn() == target;
        // A second key on the same child column decides nothing, because rows that reach it are
        // already equal there. The first one keeps its language and direction.
        if (!present) translated->Append(SQLSortSpec(target, sortKey.GetLanguage(), sortKey.GetDirection()));
    }
    // Only constants were asked for, so any order will do and the child is not involved.
    if (translated->NrElements() == 0) {
        delete translated;
        delete specs;
        return true;
    }
    if (child->PushSort(translated, nullsAfterData)) {
        // Success means the specs have been taken over, so the caller's list is deleted here. On
        // refusal it is left untouched and only the translated copy goes.
        delete specs;
        return true;
    }
    delete translated;
    return false;
}

SQLRowSource *SQLRSProject::CombineJoin(SQLDatabaseInstance **instance, int *tables, List<const SQLRSSCSearchCond *> *,
                                        Bool *combinable) {
    SQLGetDBInstanceVisitor visitor;
    child->AcceptVisit(visitor);
    const SQLDatabaseInstance *shared = visitor.GetResult();
    // A projection inside a join has to be written as a derived table, so the child needs one
    // database instance that supports them. Without a result from the visitor the join is refused
    // as well.
    if (shared && shared->SupportsDerivedTables()) {
        int ownTables = 0;
        child = child->CombineJoin(instance, &ownTables, nullptr, combinable);
        // To the caller the whole projection counts as one table, however many the child has
        // counted in ownTables.
        if (*combinable) *tables = 1;
        return this;
    }
    *combinable = false;
    return this;
}

SQLRowSource *SQLRSProject::CreateJoin(SQLJoinType type, SQLRowSource **other, SQLRSSCSearchCond *condition,
                                       Bool *created) {
    SQLRowSource *root = OptimizeTree(nullptr, nullptr);
    // A different root means this operator may already have been deleted by dissolve, so only
    // local values are used from here on. The join is then tried on the new root.
    if (root != this) return root->CreateJoin(type, other, condition, created);
    *created = false;
    return this;
}

SQLRowSource *SQLRSProject::CreateJoin(SQLJoinType type, SQLRSFetch **fetch, SQLRSSCSearchCond *condition,
                                       Bool *created) {
    SQLRowSource *root = OptimizeTree(nullptr, nullptr);
    // As in the other CreateJoin, this object must not be touched once the root has changed.
    if (root != this) return root->CreateJoin(type, fetch, condition, created);
    *created = false;
    return this;
}

void SQLRSProject::simplifyChild(SQLRSSimplifyInfo *childInfo) {
    child = child->SimplifyTree(childInfo);
    // An empty mapping means that the child's columns have kept their numbers. Otherwise each
    // expression is renumbered to the child's new ones.
    if (childInfo->columnIdMapping.NrElements() > 0)
        for (SQLRSSCValueExpr *e : expressions()) childInfo->Renumber(e);
}

// Drops the expressions nobody above reads and records what the remaining ones need from the
// child. For three columns of which 0 and 2 are used, the mapping reported upwards is 0, -1, 1.
SQLRowSource *SQLRSProject::SimplifyTree(SQLRSSimplifyInfo *info) {
    SQLRSSimplifyInfo::Trace(this, "SQLRSProject", info, "in");
    SQLRSSimplifyInfo childInfo;
    SQLRSSimplifyInfo::Walk walk(info);
    int position = 0, newPosition = 0;
    const bool cached = !descriptors.empty();
    for (Bool more = list->First(); more; more = list->Next(), ++position) {
        SQLRSSimplifyInfo::UsedLangs langs = 0;
        const bool used = walk.Used(position, langs);
        // With DISTINCT an unused column still decides which rows count as equal, so it stays and
        // is requested in all languages.
        if (used || distinct) {
            SQLSimplifyTreeVisitor visitor(childInfo.columnUsageInfo, used ? langs : SQLRSSimplifyInfo::AllLangs());
            list->GetCurrent()->AcceptVisit(visitor);
            if (info) info->columnIdMapping.Insert(newPosition);
            // newPosition never runs ahead of position, so the move cannot overwrite a descriptor
            // that is still to be looked at.
            if (cached) descriptors[newPosition] = std::move(descriptors[position]);
            ++newPosition;
        } else {
            list->DeleteCurrent();
            if (info) info->columnIdMapping.Insert(-1);
        }
    }
    if (cached) descriptors.resize(newPosition);
    // The rows still count even if no column is read, so a constant 0 keeps the list from being
    // empty.
    if (list->NrElements() == 0) {
        auto *zero = new SQLRSSCIntegerConst(0);
        list->Append(ExprRef(zero));
        if (cached) descriptors.push_back(std::make_unique<SQLColumnDescriptor>(zero->GetColumnDescriptor()));
    }
    // Comes after the loop, because childInfo must hold the needs of all remaining expressions
    // before the child drops anything.
    simplifyChild(&childInfo);
    SQLRSSimplifyInfo::Trace(this, "SQLRSProject", info, "out");
    return this;
}

SQLRSProjectExtension::SQLRSProjectExtension(SQLRowSource *child, int kept, SQLRSSCValueExprRefPtrList *list)
    : SQLRSProject(child, list, false), kept(kept) {
    // Inserting from the last kept column down to 0 puts the child's columns in order ahead of the
    // added expressions. Positions below kept are therefore child columns under their own numbers,
    // which PushFilter relies on.
    for (int i = kept - 1; i >= 0; --i)
        list->Insert(ExprRef(new SQLRSSCColumnRef(0, i, child->GetColumnDescriptor(i))));
}

SQLRowSource *SQLRSProjectExtension::SimplifyTree(SQLRSSimplifyInfo *info) {
    SQLRSSimplifyInfo::Trace(this, "SQLRSProjectExtension", info, "in");
    SQLRSSimplifyInfo childInfo;
    SQLRSSimplifyInfo::Walk walk(info);
    // Without an info there is no record of what is used, so the extension counts as requested.
    // This also keeps the branch that writes to info from running with a null pointer.
    bool requested = info == nullptr;
    int position = 0;
    for (SQLRSSCValueExpr *e : expressions()) {
        SQLRSSimplifyInfo::UsedLangs langs = 0;
        if (walk.Used(position, langs)) {
            SQLSimplifyTreeVisitor visitor(childInfo.columnUsageInfo, langs);
            e->AcceptVisit(visitor);
            // Using a kept column is no reason for the extension to stay, as the child delivers it
            // anyway. Only a use at position kept or beyond counts.
            if (position >= kept) requested = true;
        }
        ++position;
    }
    child = child->SimplifyTree(&childInfo);
    if (!requested) {
        SQLLogger &log = *SQLLogger::Instance();
        if (log.LogFlagIsSet(SQLLogger::Optim::SimplifyTree))
            log << "*** No columns from extension are requested ***" << endl;
        for (int i = 0; i < kept; ++i) info->columnIdMapping.Insert(i);
        for (int i = kept; i < position; ++i) info->columnIdMapping.Insert(-1);
        SQLRSSimplifyInfo::Trace(this, "SQLRSProjectExtension", info, "out");
        return dissolve();
    }
    SQLRSSimplifyInfo::Trace(this, "SQLRSProjectExtension", info, "out");
    return this;
}

SQLRowSource *SQLRSProjectExtension::PushFilter(SQLRSSCSearchCond *offered, SQLRSSCSearchCond **rest) {
    pSQLRSSCColumnRefList refs;
    offered->GetColumnRefs(0, CURRENT_LEVEL, &refs);
    // With kept at 3, a condition on c1 and c2 means the same columns in the child and goes down
    // without renumbering. One reference to c3 or higher needs an added expression, and the whole
    // condition takes the projection's usual way.
    for (Bool more = refs.First(); more; more = refs.Next())
        if (refs.GetCurrent()->GetColumnId() >= kept) return SQLRSProject::PushFilter(offered, rest);
    child = child->PushFilter(offered, rest);
    return this;
}

void SQLRSProjectExtension::DoLog() {
    SQLLogger &log = *SQLLogger::Instance();
    // Only the prefix is written here; the base class logs the block and tests the flag again
    // itself.
    if (log.LogFlagIsSet(SQLLogger::Always)) log << "SQLRSProjectExtension: ";
    SQLRSProject::DoLog();
}
