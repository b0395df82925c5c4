// The in-memory fetch leaf of the execution-tree tests.
#include "SQLRSMemFetch.h"

#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLHints.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/Exception/SQLException.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/Exception/SQLExKFXError.h"
#include "sql/RowSource/SQLRSConstLeftOuterJoin.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSNullify.h"
#include "sql/RowSource/SQLRSGroup.h"
#include "sql/RowSource/SQLRSJoin.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/SQLRSSort.h"
#include "sql/RowSource/SQLRSUnion.h"
#include "sql/Visitors/SQLExprPropertyVisitors.h"

// The columns must be set before the first row is added, since their number fixes how many value
// stores the row gets.
void SQLMemTable::AddRow(const std::function<void(SQLValueStore *)> &fill) {
    auto row = std::make_unique<SQLValueStore[]>(columns.size());
    fill(row.get());
    rows.push_back(std::move(row));
}

// The buffer size is read through this->table because the parameter of the same name has already
// been moved from and is null by then. The extra store keeps the buffer non-empty for a table
// without columns.
SQLRSMemFetch::SQLRSMemFetch(std::shared_ptr<const SQLMemTable> table, Mode mode, Bool nullsAfterData,
                             SQLDatabaseInstance instance)
    : table(std::move(table)),
      mode(mode),
      nullsAfterData(nullsAfterData),
      instance(std::move(instance)),
      current(std::make_unique<SQLValueStore[]>(this->table->columns.size() + 1)) {}

// The taken work is nested, each new piece around the one before, so top is the one pointer to
// delete.
SQLRSMemFetch::~SQLRSMemFetch() { delete top; }

void SQLRSMemFetch::createTokenString(SQLTokenString *, int, SQLRSNetFetchParams *) {
    SQLAbort("SQLRSMemFetch", __LINE__, "Unexpected message SQLRSMemFetch::createTokenString");
}

// The clone reads the same shared, constant table but has its own position and value buffer, so
// both can be fetched independently.
SQLRowSource *SQLRSMemFetch::DoClone(const List<SQLParameter *> *) const {
    return new SQLRSMemFetch(table, mode, nullsAfterData, instance);
}

// Only records the hints; -1 tells a call without hints from one whose flags are 0. The leaf stays
// in place as its own optimised form.
SQLRowSource *SQLRSMemFetch::OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *) {
    optimisedHintFlags = hints ? hints->Flags() : -1;
    return this;
}

// Unlike OptimizeTree, this needs hints that are not null.
void SQLRSMemFetch::PushHints(SQLHints *hints) {
    ++hintsPushed;
    pushedHintFlags = hints->Flags();
}

// Splits the condition into its conjuncts, keeps those that acceptCondition allows and hands the
// others back in rest. With "a AND b" and b refused, the leaf filters on a and rest is b. A
// refusing leaf returns the condition whole.
SQLRowSource *SQLRSMemFetch::PushFilter(SQLRSSCSearchCond *condition, SQLRSSCSearchCond **rest) {
    if (mode == RefuseAll) {
        *rest = condition;
        return this;
    }
    pSQLRSSCSearchCondList parts;
    condition->CollapseAnd(&parts);
    auto *accepted = new pSQLRSSCSearchCondList;
    auto *refused = new pSQLRSSCSearchCondList;
    for (Bool more = parts.First(); more; more = parts.Next()) {
        SQLRSSCSearchCond *c = parts.GetCurrent();
        (!acceptCondition || acceptCondition(c) ? accepted : refused)->Append(c);
    }
    // With no accepted conjunct there is no condition to take, and neither a filter nor a log
    // entry is made.
    if (SQLRSSCSearchCond *take = SQLRSSCAnd::Of(accepted)) {
        // The first piece of work wraps a new refusing leaf over the same table, which just
        // supplies the rows; later pieces wrap what was taken so far. The other methods that take
        // work build top in the same way.
        top = new SQLRSFilter(top ? top : new SQLRSMemFetch(table, RefuseAll), take);
        taken.push_back("filter");
    }
    *rest = SQLRSSCAnd::Of(refused);
    return this;
}

// Gives back a filter only if it is the outermost piece of work; one below a sort or a join stays
// where it is. The log keeps its "filter" entry and gains a second one, so taken is a history and
// not the present state.
SQLRowSource *SQLRSMemFetch::PullFilter(SQLRSSCSearchCond **condition) {
    *condition = nullptr;
    if (dynamic_cast<SQLRSFilter *>(top)) {
        top = top->PullFilter(condition);
        taken.push_back("filter pulled");
    }
    return this;
}

SQLRowSource *SQLRSMemFetch::CreateJoin(SQLJoinType type, SQLRSFetch **fetch, SQLRSSCSearchCond *condition,
                                        Bool *created) {
    if (mode == RefuseAll) {
        *created = false;
        return this;
    }
    // The other leaf becomes the right child of the join, on top of whatever this leaf has already
    // taken.
    top = new SQLRSJoin(type, top ? top : new SQLRSMemFetch(table, RefuseAll), *fetch, condition);
    *fetch = nullptr;
    // The caller's pointer was cleared just before, because the other leaf now belongs to the
    // join. On refusal it is left untouched.
    taken.push_back("join");
    *created = true;
    return this;
}

SQLRowSource *SQLRSMemFetch::CreateUnion(SQLRowSource *leftBranch, Bool all) {
    // The left branch can take the union only if it is an in-memory leaf too; anything else gives
    // null, which means that no union was made.
    auto *leaf = dynamic_cast<SQLRSMemFetch *>(leftBranch);
    if (mode == RefuseAll || !leaf) return nullptr;
    // The roles swap here: this leaf is the right branch and passes itself to the left one, which
    // takes the union and is returned. The cast selects the overload that expects a right branch.
    return leaf->CreateUnion(static_cast<SQLRSFetch *>(this), all);
}

SQLRowSource *SQLRSMemFetch::CreateUnion(SQLRSFetch *rightBranch, Bool all) {
    if (mode == RefuseAll) return nullptr;
    top = new SQLRSUnion(top ? top : new SQLRSMemFetch(table, RefuseAll), rightBranch, all);
    taken.push_back(all ? "union all" : "union");
    return this;
}

SQLRowSource *SQLRSMemFetch::PullNullify(intList **columns, SQLRSSCSearchCond **condition) {
    *columns = nullptr;
    *condition = nullptr;
    // As with filters, only the outermost piece of work can be pulled; otherwise both results stay
    // null.
    if (dynamic_cast<SQLRSNullify *>(top)) {
        top = top->PullNullify(columns, condition);
        taken.push_back("nullify pulled");
    }
    return this;
}

// Takes the work whatever the mode, as the signature has no way to report a refusal.
SQLRSFetch *SQLRSMemFetch::CreateConstLeftOuterJoin(SQLRSSCSearchCond *condition) {
    top = new SQLRSConstLeftOuterJoin(top ? top : new SQLRSMemFetch(table, RefuseAll), condition);
    taken.push_back("const left outer join");
    return this;
}

// On success, placement tells the caller where this leaf's sort puts NULLs; on refusal it is not
// set.
Bool SQLRSMemFetch::PushSort(SQLSortSpecList *specs, SQLTruthValue *placement) {
    if (mode == RefuseAll) return false;
    top = new SQLRSSort(top ? top : new SQLRSMemFetch(table, RefuseAll), specs, nullsAfterData);
    *placement = nullsAfterData ? TV_TRUE : TV_FALSE;
    taken.push_back("sort");
    return true;
}

SQLRowSource *SQLRSMemFetch::PushGroup(List<SQLRSGroupCol> *groupColumns, List<SQLRSGroupSpec> *specs, Bool *pushed) {
    *pushed = mode == AcceptAndEvaluate;
    if (!*pushed) return this;
    top = new SQLRSGroup(top ? top : new SQLRSMemFetch(table, RefuseAll), groupColumns, specs);
    taken.push_back("group");
    return this;
}

// A refusing leaf still has to say what it delivers. It replaces the list by one reference per
// column, so with three columns the caller gets references to 0, 1 and 2 and can project above
// them. Clearing distinct says that duplicates are not removed here.
SQLRowSource *SQLRSMemFetch::PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) {
    if (mode == RefuseAll) {
        *distinct = false;
        list->Empty();
        const int n = GetNumCols();
        for (int i = 0; i < n; ++i)
            list->Append(RefPtr<SQLRSSCValueExpr>(new SQLRSSCColumnRef(0, i, GetColumnDescriptor(i))));
        return this;
    }
    // The projection gets a list of its own, while the caller's list stays as it was; the
    // expressions in both are shared through their reference counts.
    auto *copy = new SQLRSSCValueExprRefPtrList;
    for (Bool more = list->First(); more; more = list->Next()) copy->Append(list->GetCurrent());
    top = new SQLRSProject(top ? top : new SQLRSMemFetch(table, RefuseAll), copy, *distinct);
    taken.push_back(*distinct ? "distinct project" : "project");
    return this;
}

SQLRowSource *SQLRSMemFetch::CombineJoin(SQLDatabaseInstance **out, int *tables,
                                         List<const SQLRSSCSearchCond *> *conditions, Bool *combinable) {
    // A call without a list counts as 0, which differs from the initial -1 of a leaf that was not
    // asked.
    combineConditions = conditions ? conditions->NrElements() : 0;
    *tables = 1;
    *combinable = mode == AcceptAndEvaluate;
    *out = instance.Copy();
    return this;
}

Bool SQLRSMemFetch::OperatesOnThisDBInstance(SQLDatabaseInstance *other) { return instance.IsSameDatabase(other); }

namespace {
// Walks the taken work as if it were visited at level (the fetch's own level in the walk).
template <class V>
V &visitTaken(SQLRowSource *top, int level, V &visitor) {
    // Raises the visitor to the leaf's depth first, so that references inside the taken work are
    // judged as if it stood at that place in the outer tree. With nothing taken, the visitor keeps
    // its initial answer.
    for (int i = 0; i < level; ++i) visitor.IncLevel();
    if (top) top->AcceptVisit(visitor);
    return visitor;
}
}  // namespace

Bool SQLRSMemFetch::IsVariable(int level) {
    SQLIsVariableVisitor visitor;
    return visitTaken(top, level, visitor).GetResult();
}

Bool SQLRSMemFetch::IsConstant(int level) {
    SQLIsConstantVisitor visitor;
    return visitTaken(top, level, visitor).GetResult();
}

void SQLRSMemFetch::GetParameters(pconstSQLParameterList *parameters) {
    SQLGetParametersVisitor visitor;
    // The walk happens once, in the loop's first clause; visitTaken returns the visitor itself,
    // which is then stepped through. Parameters are appended to what the list already holds.
    for (Bool more = visitTaken(top, 0, visitor).First(); more; more = visitor.Next())
        parameters->Append(visitor.GetCurrent());
}

void SQLRSMemFetch::DoPrepare(SQLRSPrepareContext *context) {
    if (top) top->Prepare(context);
}

// A taken projection, group or join changes the columns, so from then on top describes them and
// not the table.
int SQLRSMemFetch::DoGetNumCols() { return top ? top->GetNumCols() : static_cast<int>(table->columns.size()); }

const SQLColumnDescriptor *SQLRSMemFetch::DoGetColumnDescriptor(int column) {
    if (top) return top->GetColumnDescriptor(column);
    return column >= 0 && column < static_cast<int>(table->columns.size()) ? &table->columns[column] : nullptr;
}

// Without taken work the address points into the leaf's own buffer. It stays the same from row to
// row, while each fetch overwrites the values behind it.
const SQLValueStore *SQLRSMemFetch::DoGetValueStoreAddr(int column) {
    if (top) return top->GetValueStoreAddr(column);
    return column >= 0 && column < static_cast<int>(table->columns.size()) ? &current[column] : nullptr;
}

void SQLRSMemFetch::DoSetMaxRows(int rows) {
    if (top) top->SetMaxRows(rows);
}

// The creator owns the map, but made is a plain pointer that must live as long as the creator is
// installed. The leaves recorded there belong to whoever asked for them.
SQLRSFetchFactory::Creator SQLRSMemFetch::InstallCreator(
    std::map<std::string, std::shared_ptr<const SQLMemTable>> tables, Mode mode, std::vector<SQLRSMemFetch *> *made) {
    return SQLRSFetchFactory::Install(
        [tables = std::move(tables), mode, made](const char *name, int, const SQLIndexHints *) -> SQLRSFetch * {
            auto found = tables.find(name);
            if (found == tables.end()) throw SQLExKFXError(505);
            auto *leaf = new SQLRSMemFetch(found->second, mode);
            if (made) made->push_back(leaf);
            return leaf;
        });
}

void SQLRSMemFetch::AttachToSession(unsigned session) {
    // Thrown before the session is recorded, so a failed attach leaves attachedSession as it was.
    if (invalidAtAttach) throw SQLExInvalidExecTree(SQLString("the driver no longer knows the statement"));
    attachedSession = static_cast<int>(session);
}

void SQLRSMemFetch::DoExec() {
    ++execCalls;
    // Rewinds the table, because a nested loop executes its inner leaf again for every outer row.
    next = 0;
    if (top) top->Exec();
}

int SQLRSMemFetch::DoFetch() {
    ++fetchCalls;
    // The count includes the call that finds the end and is not reset by DoExec, so failAtFetch
    // can hit a later execution. With failAtFetch at 3, two calls succeed and the third throws
    // before it reads anything.
    if (fetchCalls == failAtFetch) throw SQLException("HY000", 999, SQLString("driver failure"));
    if (top) return top->Fetch();
    if (next >= table->RowCount()) return 0;
    // A generated row is written straight into the buffer, so a large table needs no storage.
    if (table->generate) {
        table->generate(next++, current.get());
        return 1;
    }
    const SQLValueStore *row = table->rows[next++].get();
    for (std::size_t c = 0; c < table->columns.size(); ++c) current[c].Copy(&row[c]);
    return 1;
}

int SQLRSMemFetch::DoSkipRows(int count) {
    if (top) return top->SkipRows(count);
    int skipped = 0;
    // Moves the position without loading values. At row 3 of 5, a request for 4 skips 2 and
    // returns 2, which tells the caller that the end was reached.
    while (skipped < count && next < table->RowCount()) {
        ++next;
        ++skipped;
    }
    return skipped;
}

void SQLRSMemFetch::DoBreak() {
    if (top) top->Break();
}

void SQLRSMemFetch::DoLog() {
    SQLLogger &log = *SQLLogger::Instance();
    if (!log.LogFlagIsSet(SQLLogger::Always)) return;
    log << "SQLRSMemFetch(" << endl << incind;
    // Logs the names of the taken work and not the tree under top. A join missing from the trace
    // therefore means that the leaf took it, which the join tests rely on.
    for (const std::string &t : taken) log << "Took: " << t.c_str() << endl;
    log << decind << ")" << endl;
}
