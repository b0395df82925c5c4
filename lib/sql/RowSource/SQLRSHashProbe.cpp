// The hash probe below a join's inner filter: one read of the input per join execution,
// then per outer row the rows whose key hashes like the parameter's value.
#include "sql/RowSource/SQLRSHashProbe.h"

#include <algorithm>

#include "sql/Abort/SQLAbort.h"
#include "sql/RowSource/SQLRSDistinctIndex.h"
#include "sql/RowSource/SQLRSKeyLimit.h"
#include "sql/Visitors/SQLVisitor.h"

namespace {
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
    if (!row || column < 0 || column >= child->GetNumCols()) return child->GetValueStoreAddr(column);
    return &row[column];
}

void SQLRSHashProbe::Release() {
    if (buffer) buffer->Empty();
    ids.clear();
    ids.shrink_to_fit();
    entries.clear();
    entries.shrink_to_fit();
    loaded = false;
}

void SQLRSHashProbe::load() {
    Release();
    // One entry per row: its hash and row number, and the row's buffer id.
    const std::size_t limit = SQLRSKeyLimit::Keys(sizeof(entries[0]) + sizeof(ids[0]));
    indexed = true;
    child->Exec();
    try {
        while (child->Fetch()) {
            const uint32_t number = static_cast<uint32_t>(ids.size());
            ids.push_back(buffer->Write(input.data()));
            if (!indexed) continue;
            const SQLValueStore &value = *input[keyColumn];
            // A NULL key equals nothing: the row can never be a candidate.
            if (!value.IsNull()) entries.emplace_back(SQLRSDistinctIndex::HashValue(value), number);
            if (entries.size() > limit) {
                indexed = false;
                entries.clear();
                entries.shrink_to_fit();
            }
        }
    } catch (...) {
        child->Break();
        Release();
        throw;
    }
    child->Break();
    std::sort(entries.begin(), entries.end());
    loaded = true;
}

void SQLRSHashProbe::DoExec() {
    if (!loaded) load();
    buffer->Iterate();
    if (!indexed) {
        next = 0;
        end = ids.size();
        return;
    }
    next = end = 0;
    if (key->IsNull()) return;
    const uint64_t h = SQLRSDistinctIndex::HashValue(*key);
    const auto low = std::lower_bound(entries.begin(), entries.end(), std::make_pair(h, uint32_t{0}));
    auto high = low;
    while (high != entries.end() && high->first == h) ++high;
    next = static_cast<std::size_t>(low - entries.begin());
    end = static_cast<std::size_t>(high - entries.begin());
}

int SQLRSHashProbe::DoFetch() {
    if (next >= end) return 0;
    const std::size_t number = indexed ? entries[next].second : next;
    ++next;
    const SQLValueStore *values = buffer->GetForRead(ids[number]);
    const int n = child->GetNumCols();
    for (int c = 0; c < n; ++c) row[c].Copy(&values[c]);
    return 1;
}

void SQLRSHashProbe::DoAcceptVisit(SQLVisitor &visitor) {
    acceptVisit(
        visitor, [] {}, [] {});
}
