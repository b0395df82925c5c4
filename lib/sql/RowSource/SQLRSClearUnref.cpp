// The clear/unref row source: fill characters by mode and key, empty values by type.
#include "sql/RowSource/SQLRSClearUnref.h"

#include <cstdio>

#include "sql/Abort/SQLAbort.h"
#include "sql/Exception/SQLException.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/ValueStore/SQLValueStore.h"
#include "sql/Visitors/SQLVisitor.h"

namespace {
[[noreturn]] void unexpected(int line, const char *operation) {
    SQLAbort("lib/sql/RowSource/SQLRSClearUnref", line, "Unexpected message SQLRSClearUnref::%s", operation);
}

// A driver's value can reach these: an error, never a stop.
[[noreturn]] void illegalType(const char *text) { throw SQLException("QP999", 215, SQLString(text)); }
}  // namespace

// Takes over key, which may be null: the destructor deletes the expressions as well as the list.
SQLRSClearUnref::Op::Op(std::vector<int> columns, Mode mode, pSQLRSSCValueExprList *key)
    : columns(std::move(columns)), mode(mode), key(key) {}

SQLRSClearUnref::Op::~Op() {
    if (!key) return;
    for (Bool more = key->First(); more; more = key->Next()) delete key->GetCurrent();
    delete key;
}

// Keeps one result store per key expression, in list order, for fillCharacter to read after it
// evaluates them. Clearing first keeps the two in step if Prepare is called again.
void SQLRSClearUnref::Op::Prepare(SQLRSPrepareContext *context) {
    keyResults.clear();
    if (!key) return;
    for (Bool more = key->First(); more; more = key->Next()) keyResults.push_back(key->GetCurrent()->Prepare(context));
}

// Chooses the fill for the current row. ClearUnref needs a key: its parts are evaluated in order
// and the first empty one settles on a blank, so a key of (5, NULL) gives ' ' and (5, 7) gives the
// mode character.
char SQLRSClearUnref::Op::fillCharacter(char modeCharacter) {
    switch (mode) {
        case Clear:
            return ' ';
        case Unref:
            return modeCharacter;
        case ClearUnref: {
            std::size_t k = 0;
            for (Bool more = key->First(); more; more = key->Next(), ++k) {
                key->GetCurrent()->Evaluate();
                if (IsEmptyKey(*keyResults[k])) return ' ';
            }
            return modeCharacter;
        }
    }
    SQLAbort("lib/sql/RowSource/SQLRSClearUnref", 49, "Unexpected unref mode %d", static_cast<int>(mode));
}

// Writes this operation's columns for one row, from the child's stores into the owner's. Values
// that are present are copied and NULLs become the empty value of the column's type.
void SQLRSClearUnref::Op::Eval(const std::vector<const SQLValueStore *> &childStores, SQLValueStore *ownStores,
                               SQLRSClearUnref &owner, char modeCharacter) {
    // Worked out once per row, before the columns, as all columns of the operation share the same
    // fill.
    const char ch = fillCharacter(modeCharacter);
    for (int c : columns) {
        const SQLColumnDescriptor &d = *owner.GetColumnDescriptor(c);
        if (d.depth < 1) continue;
        const SQLValueStore &from = *childStores[c];
        SQLValueStore &to = ownStores[c];
        if (d.depth == 1) {
            if (from.IsNull())
                SetEmpty(to, d, ch);
            else
                to.Copy(&from);
            continue;
        }
        // The child may deliver a shorter array, or no array at all; each missing or NULL element
        // is filled. An INTEGER column of depth 3 receiving [7, NULL] comes out as [7, 0, 0].
        for (int j = 0; j < d.depth && j < to.ElementCount(); ++j) {
            const bool present = from.type == JSQL_ARRAY && j < from.ElementCount() && !from.Element(j).IsNull();
            if (present)
                to.Element(j).Copy(&from.Element(j));
            else
                SetEmpty(to.Element(j), d, ch);
        }
    }
}

void SQLRSClearUnref::Op::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "SQLRSClearUnrefOp(" << endl << incind << "ColIds: ";
    for (int c : columns) log << c << " ";
    log << endl << "Mode: " << (mode == Clear ? "Clear" : mode == Unref ? "Unref" : "ClearUnref") << endl;
    if (key) {
        log << "Foreign Key: ";
        for (Bool more = key->First(); more; more = key->Next()) {
            key->GetCurrent()->Log();
            log << " ";
        }
        log << endl;
    }
    log << decind << ")" << endl;
}

// The fill character matters only for strings, ML strings and blobs; numbers, dates and timestamps
// become zero and RAW is filled with zero bytes. Any other type raises an SQLException.
void SQLRSClearUnref::SetEmpty(SQLValueStore &store, const SQLColumnDescriptor &d, char ch) {
    // The largest unsigned value is taken as no given length; used as it stands it would ask for a
    // fill of about 4 GB, so it becomes 0.
    const unsigned length = d.length == 0xFFFFFFFFu ? 0 : d.length;
    switch (d.type) {
        case JSQL_INTEGER:
            store.SetInteger(0);
            return;
        case JSQL_STRING:
            store.FillString(ch, length);
            return;
        case JSQL_REAL:
            store.SetReal(0.0);
            return;
        case JSQL_DATE:
            store.SetDate(0);
            return;
        case JSQL_TIMESTAMP:
            store.SetTimestamp(0);
            return;
        case JSQL_RAW:
            store.FillRaw(0, length);
            return;
        case JSQL_ML_STRING:
            store.FillMLString(reinterpret_cast<const unsigned char *>("und  "), ch, length);
            return;
        case JSQL_BLOB: {
            const std::vector<unsigned char> bytes(49, static_cast<unsigned char>(ch));
            store.SetBlob(bytes.data(), 49);
            return;
        }
        default: {
            char text[40];
            std::snprintf(text, sizeof text, "Unexpected SQL type %d", static_cast<int>(d.type));
            illegalType(text);
        }
    }
}

// A key is empty as soon as one part is: for arrays a single empty element is enough, and an array
// without elements is not empty.
bool SQLRSClearUnref::IsEmptyKey(const SQLValueStore &value) {
    if (value.IsNull()) return true;
    if (value.type == JSQL_ARRAY) {
        for (int k = 0; k < value.ElementCount(); ++k)
            if (IsEmptyKey(value.Element(k))) return true;
        return false;
    }
    return value.IsEmpty();
}

SQLRSClearUnref::SQLRSClearUnref(SQLRowSource *child, std::vector<std::unique_ptr<Op>> ops, char modeCharacter)
    : SQLRSOneChild(child), ops(std::move(ops)), modeCharacter(modeCharacter), numCols(child->GetNumCols()) {}

SQLRowSource *SQLRSClearUnref::DoClone(const List<SQLParameter *> *) const {
    throw SQLException("QP000", 215, SQLString("Unexpected message SQLRSClearUnref::DoClone"));
}

// The child's descriptors are copied on the first call and not changed afterwards, so the returned
// pointers stay valid. A column out of range gives null.
const SQLColumnDescriptor *SQLRSClearUnref::DoGetColumnDescriptor(int column) {
    if (descriptors.empty())
        for (int c = 0; c < numCols; ++c) descriptors.push_back(*child->GetColumnDescriptor(c));
    if (column < 0 || column >= numCols) return nullptr;
    return &descriptors[column];
}

const SQLValueStore *SQLRSClearUnref::DoGetValueStoreAddr(int column) {
    // Before DoPrepare the delivered list is still empty and the child's address is returned. For
    // a treated column the address changes with Prepare, so callers must ask for it afterwards.
    if (column < 0 || column >= static_cast<int>(delivered.size())) return child->GetValueStoreAddr(column);
    return delivered[column];
}

void SQLRSClearUnref::DoPrepare(SQLRSPrepareContext *context) {
    child->Prepare(context);
    std::vector<bool> treated(numCols, false);
    for (const auto &op : ops)
        for (int c : op->Columns())
            if (c >= 0 && c < numCols) treated[c] = true;
    // At least one element is allocated even when there are no columns.
    own = std::make_unique<SQLValueStore[]>(numCols > 0 ? numCols : 1);
    childStores.clear();
    delivered.clear();
    for (int c = 0; c < numCols; ++c) {
        childStores.push_back(child->GetValueStoreAddr(c));
        // Untreated columns hand out the child's own store, so they cost no copy per row.
        delivered.push_back(treated[c] ? &own[c] : childStores.back());
        // Eval writes no more elements than the store has, so array stores must get their
        // dimension here.
        if (GetColumnDescriptor(c)->depth > 1) own[c].SetDimension(GetColumnDescriptor(c)->depth);
    }
    // Key expressions read the child's columns before any treatment.
    PushChildScope(context, child);
    // The scope has to be popped on failure too, or the context would go on resolving columns
    // against this child.
    try {
        for (const auto &op : ops) op->Prepare(context);
    } catch (...) {
        PopChildScope(context);
        throw;
    }
    PopChildScope(context);
}

// End and error codes pass through with no treatment. Operations run in list order and each reads
// the child's untouched stores, so when two name the same column the later one overwrites the
// earlier and does not build on it.
int SQLRSClearUnref::DoFetch() {
    const int r = child->Fetch();
    if (r <= 0) return r;
    for (const auto &op : ops) op->Eval(childStores, own.get(), *this, modeCharacter);
    return r;
}

void SQLRSClearUnref::DoLog() {
    SQLLogger &log = *SQLLogger::Instance();
    if (!log.LogFlagIsSet(SQLLogger::Always)) return;
    log << "SQLRSClearUnref(" << endl << incind;
    for (const auto &op : ops) op->Log();
    log << "Child:" << endl << incind;
    child->Log();
    log << decind << decind << ")" << endl;
}

void SQLRSClearUnref::DoAcceptVisit(SQLVisitor &visitor) {
    acceptVisit(
        visitor, [] {}, [&] { visitor.VisitSQLRSClearUnref(this); });
}

// From here on, the rewriting and planning calls stop with SQLAbort. Such steps must therefore be
// finished on the child before it is wrapped in this row source.
void SQLRSClearUnref::GetColumnRefs(int, SQLRSSCColumnRefType, pSQLRSSCColumnRefList *) {
    unexpected(209, "GetColumnRefs");
}
Bool SQLRSClearUnref::RejectsAllOnNullifiedCols(int, IntervalList *) { unexpected(212, "RejectsAllOnNullifiedCols"); }
void SQLRSClearUnref::CRefs2ParameterRefs(int, intList *, pSQLParameterList *) {
    unexpected(213, "CRefs2ParameterRefs");
}
SQLRowSource *SQLRSClearUnref::PushFilter(SQLRSSCSearchCond *, SQLRSSCSearchCond **) { unexpected(214, "PushFilter"); }
SQLRowSource *SQLRSClearUnref::PullFilter(SQLRSSCSearchCond **) { unexpected(215, "PullFilter"); }
SQLRowSource *SQLRSClearUnref::PullNullify(intList **, SQLRSSCSearchCond **) { unexpected(216, "PullNullify"); }
Bool SQLRSClearUnref::PushSort(SQLSortSpecList *, SQLTruthValue *) { unexpected(217, "PushSort"); }
SQLRowSource *SQLRSClearUnref::PushGroup(List<SQLRSGroupCol> *, List<SQLRSGroupSpec> *, Bool *) {
    unexpected(219, "PushGroup");
}
SQLRowSource *SQLRSClearUnref::PushProject(SQLRSSCValueExprRefPtrList *, Bool *) { unexpected(221, "PushProject"); }
Bool SQLRSClearUnref::RowSetIsPrepared() { unexpected(222, "RowSetIsPrepared"); }
SQLRowSource *SQLRSClearUnref::CombineJoin(SQLDatabaseInstance **, int *, List<const SQLRSSCSearchCond *> *, Bool *) {
    unexpected(224, "CombineJoin");
}
