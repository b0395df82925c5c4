// The cloner: one clone per key of company numbers and data language, made, optimised,
// prepared and attached once; pushes folded into the template.
#include "sql/RowSource/SQLRSCloner.h"

#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLCrc.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Parameter/SQLIntegerParameter.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSHints.h"
#include "sql/RowSource/SQLRSOptimizeOwned.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/SQLRSSimplifyInfo.h"
#include "sql/Visitors/SQLSessionVisitors.h"
#include "sql/Visitors/SQLVisitor.h"

namespace {
// Ends in SQLAbort and is marked noreturn, so the callers below that must return a value need no
// return statement. The line number is a literal passed by each caller, so it does not follow
// edits to the file.
[[noreturn]] void unexpected(int line, const char *operation) {
    SQLAbort("lib/sql/RowSource/SQLRSCloner", line, "Unexpected message SQLRSCloner::%s", operation);
}

// Logs the clone's tree when either of the flags 0x2 and 0x100 is set; makeClone calls it before
// and after optimisation so that the two trees can be compared.
void traceClone(const char *label, SQLRowSource *clone) {
    SQLLogger &log = *SQLLogger::Instance();
    if (!log.LogFlagIsSet(0x2) && !log.LogFlagIsSet(0x100)) return;
    log << label;
    clone->Log();
}
}  // namespace

// Equal keys have equal bytes and so hash alike, as the table requires. Keys that merely share a
// CRC are told apart by the table's comparison of the whole vectors.
std::size_t SQLRSCloner::KeyHash::operator()(const Key &key) const {
    return calc_crc(0, reinterpret_cast<const unsigned char *>(key.data()), static_cast<int>(key.size() * sizeof(int)));
}

// Copies the parameter pointers, not the parameters, so DoExec sees the values current at each
// execution. The casts are needed because First and Next move a cursor kept in the list itself.
SQLRSCloner::SQLRSCloner(SQLRowSource *templateTree, const List<SQLParameter *> &given, SQLLanguageParameter *language)
    : templateTree(templateTree), language(language) {
    for (Bool more = const_cast<List<SQLParameter *> &>(given).First(); more;
         more = const_cast<List<SQLParameter *> &>(given).Next())
        parameters.Append(const_cast<List<SQLParameter *> &>(given).GetCurrent());
}

SQLRSCloner::~SQLRSCloner() { delete templateTree; }

// The copy starts with an empty clone table and no prepare context, so it has to be prepared
// before it can execute. It keeps reading this cloner's own parameters, whatever cloneParameters
// holds.
SQLRowSource *SQLRSCloner::DoClone(const List<SQLParameter *> *cloneParameters) const {
    return new SQLRSCloner(templateTree->Clone(cloneParameters), parameters, language);
}

// Simplification may hand back a different root, hence the reassignment. Like the pushes below, it
// reaches only clones made afterwards, because a clone is a copy of the template as it stood.
SQLRowSource *SQLRSCloner::SimplifyTree(SQLRSSimplifyInfo *info) {
    SQLRSSimplifyInfo::Trace(this, "SQLRSCloner", info, "in");
    templateTree = templateTree->SimplifyTree(info);
    SQLRSSimplifyInfo::Trace(this, "SQLRSCloner", info, "out");
    return this;
}

void SQLRSCloner::PushHints(SQLHints *hints) { templateTree = new SQLRSHints(templateTree, hints); }

SQLRowSource *SQLRSCloner::PushFilter(SQLRSSCSearchCond *condition, SQLRSSCSearchCond **rest) {
    // The whole condition goes into the template, so nothing is left over for the caller to apply
    // above the cloner.
    templateTree = new SQLRSFilter(templateTree, condition);
    *rest = nullptr;
    return this;
}

SQLRowSource *SQLRSCloner::PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) {
    // The project node gets a list object of its own, separate from the one the caller passed.
    auto *copy = new SQLRSSCValueExprRefPtrList;
    for (Bool more = list->First(); more; more = list->Next()) copy->Append(list->GetCurrent());
    templateTree = new SQLRSProject(templateTree, copy, *distinct);
    return this;
}

SQLRowSource *SQLRSCloner::PullFilter(SQLRSSCSearchCond **) { unexpected(70, "PullFilter"); }
SQLRowSource *SQLRSCloner::PullNullify(intList **, SQLRSSCSearchCond **) { unexpected(71, "PullNullify"); }
Bool SQLRSCloner::PushSort(SQLSortSpecList *, SQLTruthValue *) { unexpected(72, "PushSort"); }
SQLRowSource *SQLRSCloner::PushGroup(List<SQLRSGroupCol> *, List<SQLRSGroupSpec> *, Bool *) {
    unexpected(74, "PushGroup");
}
Bool SQLRSCloner::RowSetIsPrepared() { unexpected(76, "RowSetIsPrepared"); }
SQLRowSource *SQLRSCloner::CombineJoin(SQLDatabaseInstance **, int *, List<const SQLRSSCSearchCond *> *, Bool *) {
    unexpected(78, "CombineJoin");
}
void SQLRSCloner::DoSetMaxRows(int) { unexpected(80, "DoSetMaxRows"); }

// The template itself is not prepared. The context is copied because clones are prepared later,
// from DoExec. The row stores belong to the cloner, so their addresses stay the same when
// execution moves from one clone to another.
void SQLRSCloner::DoPrepare(SQLRSPrepareContext *given) {
    context.reset(given->Clone());
    numCols = templateTree->GetNumCols();
    rowStores = std::make_unique<SQLValueStore[]>(numCols > 0 ? numCols : 1);
}

const SQLValueStore *SQLRSCloner::DoGetValueStoreAddr(int column) {
    if (!rowStores || column < 0 || column >= numCols) return nullptr;
    return &rowStores[column];
}

// Optimisation may replace the root, so the clone is passed as its owning pointer and its address
// is taken only afterwards. Until it enters the table the local pointer owns it, so an exception
// in any step frees it and leaves no half-made entry.
SQLRowSource *SQLRSCloner::makeClone(const Key &key) {
    SQLRowSource *made = templateTree->Clone(&parameters);
    std::unique_ptr<SQLRowSource> clone(made);
    traceClone("Clone: ", clone.get());
    SQLRSOptimizeOwned(clone);
    traceClone("Clone (opt): ", clone.get());
    clone->Prepare(context.get());
    clone->Attach(session);
    SQLRowSource *kept = clone.get();
    clones.emplace(key, std::move(clone));
    return kept;
}

// Builds the key from the parameter values and selects its clone: companies 100 and 200 with
// language 2 give {100, 200, 2}. An unchanged key executes the current clone again without a table
// lookup.
void SQLRSCloner::DoExec() {
    nullKey = false;
    Key key;
    key.reserve(static_cast<std::size_t>(parameters.NrElements()) + 1);
    for (Bool more = parameters.First(); more; more = parameters.Next()) {
        // A NULL company number reads no row and makes no clone.
        if (parameters.GetCurrent()->IsNull()) {
            // The current clone and its key are left as they are, so a later execution with that
            // key can still reuse them. Until then this flag makes fetch, skip and break ignore
            // the clone.
            nullKey = true;
            return;
        }
        key.push_back(parameters.GetCurrent()->GetInteger());
    }
    key.push_back(language->GetInteger());
    if (!current || key != currentKey) {
        // Cleared first so that, if making the clone throws, a later fetch does not read the clone
        // of the previous key and the next execution searches again.
        current = nullptr;
        auto found = clones.find(key);
        current = found != clones.end() ? found->second.get() : makeClone(key);
        currentKey = std::move(key);
    }
    current->Exec();
}

// Copies the clone's row into the cloner's stores, since those are the addresses handed out by
// DoGetValueStoreAddr. When no row arrives the stores keep their former values.
int SQLRSCloner::DoFetch() {
    if (nullKey || !current) return 0;
    const int n = current->Fetch();
    if (n > 0)
        for (int c = 0; c < numCols; ++c) rowStores[c].Copy(current->GetValueStoreAddr(c));
    return n;
}

int SQLRSCloner::DoSkipRows(int count) { return nullKey || !current ? 0 : current->SkipRows(count); }

void SQLRSCloner::DoBreak() {
    if (!nullKey && current) current->Break();
}

// Visits all clones in the table, not just the current one, because makeClone attached each of
// them.
void SQLRSCloner::DetachFromSession() {
    SQLDetachVisitor detach;
    for (auto &entry : clones) entry.second->AcceptVisit(detach);
}

// Removes the row source that the template's visit leaves on the scope, just as DoAcceptVisit
// leaves the cloner there.
void SQLRSCloner::AcceptVisitOnChild(SQLVisitor &visitor) {
    templateTree->AcceptVisit(visitor);
    visitor.Scope().PopRowSource();
}

// Does not descend into the template; a visitor that needs it calls AcceptVisitOnChild. The cloner
// is pushed after its own visit and stays on the scope for the caller to pop.
void SQLRSCloner::DoAcceptVisit(SQLVisitor &visitor) {
    visitor.VisitSQLRSCloner(this);
    visitor.Scope().PushRowSource(this);
}

void SQLRSCloner::DoLog() {
    SQLLogger &log = *SQLLogger::Instance();
    if (!log.LogFlagIsSet(SQLLogger::Always)) return;
    log << "SQLRSCloner(" << endl << incind << "CompnrParameters: ";
    bool first = true;
    for (Bool more = parameters.First(); more; more = parameters.Next()) {
        if (!first) log << ",";
        parameters.GetCurrent()->Log();
        first = false;
    }
    log << endl;
    templateTree->Log();
    log << decind << ")" << endl;
}
