// The hash probe below a join's inner filter: one read of the input per join execution,
// then per outer row the rows whose key hashes like the parameter's value.
#include "sql/RowSource/SQLRSHashProbe.h"

#include <tuple>

#include "sql/Abort/SQLAbort.h"
#include "sql/Visitors/SQLVisitor.h"

namespace {
// Buffers the child's rows while loaded is false and answers later executions from that buffer.
// DoPrepare collects the child's stores, load() writes each row to the buffer and its key to the
// index, DoExec picks the range of entries for the current key value, and DoFetch copies one row
// per call into the stores handed out by DoGetValueStoreAddr. The parameter must hold its value
// before each execution.
[[noreturn]] void unexpected(int line, const char *operation) {
    SQLAbort("lib/sql/RowSource/SQLRSHashProbe", line, "Unexpected message SQLRSHashProbe::%s", operation);
}
}  // namespace

SQLRSHashProbe::SQLRSHashProbe(SQLRowSource *child, int keyColumn, const SQLValueStore *key)
    : SQLRSOneChild(child), keyColumn(keyColumn), key(key) {}

SQLRowSource *SQLRSHashProbe::PushFilter(SQLRSSCSearchCond *, SQLRSSCSearchCond **) { unexpected(20, "PushFilter"); }
SQLRowSource *SQLRSHashProbe::PullFilter(SQLRSSCSearchCond **) { unexpected(21, "PullFilter"); }
SQLRowSource *SQLRSHashProbe::PullNullify(intList **, SQLRSSCSearchCond **) { unexpected(22, "PullNullify"); }
SQLRowSource *SQLRSHashProbe::PushProject(SQLRSSCValueExprRefPtrList *, Bool *) { unexpected(23, "PushProject"); }
SQLRowSource *SQLRSHashProbe::CombineJoin(SQLDatabaseInstance **, int *, List<const SQLRSSCSearchCond *> *, Bool *) {
    unexpected(25, "CombineJoin");
}

void SQLRSHashProbe::DoPrepare(SQLRSPrepareContext *context) {
    child->Prepare(context);
    const int n = child->GetNumCols();
    std::vector<const SQLColumnDescriptor *> columns;
    input.clear();
    for (int c = 0; c < n; ++c) {
        columns.push_back(child->GetColumnDescriptor(c));
        input.push_back(child->GetValueStoreAddr(c));
    }
    buffer = std::make_unique<SQLVSBuffer>(columns);
    row = std::make_unique<SQLValueStore[]>(n > 0 ? n : 1);
    loaded = false;
}

const SQLValueStore *SQLRSHashProbe::DoGetValueStoreAddr(int column) {
    // Until DoPrepare has created the row stores the child's address is returned, so callers must
    // ask again after preparation.
    if (!row || column < 0 || column >= child->GetNumCols()) return child->GetValueStoreAddr(column);
    return &row[column];
}

void SQLRSHashProbe::Release() {
    if (buffer) buffer->Empty();
    ids.clear();
    ids.shrink_to_fit();
    keys.Clear();
    loaded = false;
}

void SQLRSHashProbe::load() {
    Release();
    keys.Start();
    child->Exec();
    try {
        while (child->Fetch()) {
            const uint32_t number = static_cast<uint32_t>(ids.size());
            ids.push_back(buffer->Write(input.data()));
            keys.Add(*input[keyColumn], number);
        }
    } catch (...) {
        // A failed read leaves no half-filled buffer: loaded stays false, so the next execution
        // reads the child from the start.
        child->Break();
        Release();
        throw;
    }
    child->Break();
    keys.Finish();
    loaded = true;
}

void SQLRSHashProbe::DoExec() {
    if (!loaded) load();
    buffer->Iterate();
    if (!keys.Indexed()) {
        next = 0;
        end = ids.size();
        return;
    }
    // The range counts key entries, not rows: for [4, 6) DoFetch delivers RowAt(4) and RowAt(5),
    // then returns 0.
    std::tie(next, end) = keys.Candidates(*key);
}

int SQLRSHashProbe::DoFetch() {
    if (next >= end) return 0;
    const std::size_t number = keys.Indexed() ? keys.RowAt(next) : next;
    ++next;
    const SQLValueStore *values = buffer->GetForRead(ids[number]);
    const int n = child->GetNumCols();
    // The addresses handed out stay the same for every row, so the values have to be copied into
    // them.
    for (int c = 0; c < n; ++c) row[c].Copy(&values[c]);
    return 1;
}

void SQLRSHashProbe::DoAcceptVisit(SQLVisitor &visitor) {
    acceptVisit(
        visitor, [] {}, [] {});
}
