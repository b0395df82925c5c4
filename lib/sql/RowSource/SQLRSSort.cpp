// The sort row source: loading, the one stable sort of the collected keys, delivery from
// the row buffers and its share of optimisation and simplification.
#include "sql/RowSource/SQLRSSort.h"

#include <algorithm>
#include <cstring>

#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Exception/SQLException.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/RowSource/SQLRSKeyLimit.h"
#include "sql/RowSource/SQLRSSimplifyInfo.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/ValueStore/SQLValueStore.h"
#include "sql/Visitors/SQLVisitor.h"

namespace {
[[noreturn]] void unexpected(int line, const char *operation) {
    SQLAbort("lib/sql/RowSource/SQLRSSort", line, "Unexpected message SQLRSSort::%s", operation);
}

// Collation may find unequal texts equal (UTF-T): the bytes then decide, so that the
// order stays a strict weak one.
int byteOrder(const SQLValueStore &a, const SQLValueStore &b) {
    const unsigned la = a.Length(), lb = b.Length(), n = la < lb ? la : lb;
    const int k = n ? std::memcmp(a.Bytes(), b.Bytes(), n) : 0;
    if (k != 0) return k < 0 ? -1 : 1;
    return la < lb ? -1 : (la > lb ? 1 : 0);
}
}  // namespace

SQLRSSort::SQLRSSort(SQLRowSource *child, SQLSortSpecList *specs, Bool nullsAfterData)
    : SQLRSOneChild(child), specs(specs), nullsAfterData(nullsAfterData) {
    std::vector<int> seen;
    for (Bool more = specs->First(); more; more = specs->Next()) {
        const int c = specs->GetCurrent().GetColumn();
        if (std::find(seen.begin(), seen.end(), c) != seen.end())
            specs->DeleteCurrent();
        else
            seen.push_back(c);
    }
}

SQLRSSort::~SQLRSSort() {
    clearRows();
    delete specs;
}

SQLRowSource *SQLRSSort::DoClone(const List<SQLParameter *> *) const {
    throw SQLException("QP000", 215, "Unexpected message SQLRSSort::DoClone");
}

SQLRowSource *SQLRSSort::PushFilter(SQLRSSCSearchCond *, SQLRSSCSearchCond **) { unexpected(216, "PushFilter"); }
SQLRowSource *SQLRSSort::PullFilter(SQLRSSCSearchCond **) { unexpected(228, "PullFilter"); }
SQLRowSource *SQLRSSort::PullNullify(intList **, SQLRSSCSearchCond **) { unexpected(239, "PullNullify"); }
Bool SQLRSSort::PushSort(SQLSortSpecList *, SQLTruthValue *) { unexpected(250, "PushSort"); }
SQLRowSource *SQLRSSort::PushGroup(List<SQLRSGroupCol> *, List<SQLRSGroupSpec> *, Bool *) {
    unexpected(261, "PushGroup");
}
SQLRowSource *SQLRSSort::PushProject(SQLRSSCValueExprRefPtrList *, Bool *) { unexpected(273, "PushProject"); }
SQLRowSource *SQLRSSort::CombineJoin(SQLDatabaseInstance **, int *, List<const SQLRSSCSearchCond *> *, Bool *) {
    unexpected(294, "CombineJoin");
}

SQLRowSource *SQLRSSort::OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *conditions) {
    child = child->OptimizeTree(hints, conditions);
    SQLTruthValue placement = TV_UNKNOWN;
    if (child->PushSort(specs, &placement)) {
        specs = nullptr;
        return dissolve();
    }
    return this;
}

SQLRowSource *SQLRSSort::SimplifyTree(SQLRSSimplifyInfo *info) {
    SQLRSSimplifyInfo::Trace(this, "SQLRSSort", info, "in");
    // The keys are read here: they must survive whatever the consumer leaves unused.
    if (info) {
        for (Bool more = specs->First(); more; more = specs->Next()) {
            const SQLSortSpec &sortKey = specs->GetCurrent();
            SQLRSSimplifyInfo::ColumnUsage usage;
            usage.usedLangs = sortKey.GetLanguage() >= 0 && sortKey.GetLanguage() < 64
                                  ? SQLRSSimplifyInfo::UsedLangs{1} << sortKey.GetLanguage()
                                  : SQLRSSimplifyInfo::AllLangs();
            info->columnUsageInfo->Add(sortKey.GetColumn(), usage);
        }
    }
    child = child->SimplifyTree(info);
    if (info && info->columnIdMapping.NrElements() > 0) {
        for (Bool more = specs->First(); more; more = specs->Next()) {
            SQLSortSpec sortKey = specs->GetCurrent();
            const int c = sortKey.GetColumn();
            if (c >= 0 && c < info->columnIdMapping.NrElements()) sortKey.SetColumn(info->columnIdMapping[c]);
            specs->SetCurrent(sortKey);
        }
    }
    SQLRSSimplifyInfo::Trace(this, "SQLRSSort", info, "out");
    return this;
}

void SQLRSSort::DoPrepare(SQLRSPrepareContext *context) {
    child->Prepare(context);
    numCols = child->GetNumCols();
    output = std::make_unique<SQLValueStore[]>(numCols > 0 ? numCols : 1);
    keys.clear();
    keyAddresses.clear();
    restColumns.clear();
    restAddresses.clear();
    std::vector<bool> isKey(numCols, false);
    auto **keyDescriptors = new SQLColumnDescriptor *[specs->NrElements() > 0 ? specs->NrElements() : 1];
    int k = 0;
    for (Bool more = specs->First(); more; more = specs->Next()) {
        const SQLSortSpec &sortKey = specs->GetCurrent();
        const int c = sortKey.GetColumn();
        if (c < 0 || c >= numCols) {
            delete[] keyDescriptors;
            throw SQLException("QP999", 215, "Sort key outside the columns of its input");
        }
        isKey[c] = true;
        keys.push_back(Key{c, sortKey.GetLanguage(), sortKey.IsDescending(), child->GetValueStoreAddr(c)});
        keyAddresses.push_back(keys.back().address);
        keyDescriptors[k++] = const_cast<SQLColumnDescriptor *>(child->GetColumnDescriptor(c));
    }
    keyRows = std::make_unique<SQLVSBuffer>(k, keyDescriptors, -1);
    for (int c = 0; c < numCols; ++c)
        if (!isKey[c]) restColumns.push_back(c);
    restRows.reset();
    if (!restColumns.empty()) {
        auto **restDescriptors = new SQLColumnDescriptor *[restColumns.size()];
        for (std::size_t i = 0; i < restColumns.size(); ++i) {
            restAddresses.push_back(child->GetValueStoreAddr(restColumns[i]));
            restDescriptors[i] = const_cast<SQLColumnDescriptor *>(child->GetColumnDescriptor(restColumns[i]));
        }
        restRows = std::make_unique<SQLVSBuffer>(static_cast<int>(restColumns.size()), restDescriptors, -1);
    }
    prepareRuns();
}

namespace {
bool wholeNumberType(SQLType type) {
    return type == JSQL_INTEGER || type == JSQL_DATE || type == JSQL_INTERVAL_DAYS || type == JSQL_TIMESTAMP ||
           type == JSQL_INTERVAL_SECONDS;
}
}  // namespace

void SQLRSSort::prepareRuns() {
    runDescriptors.clear();
    runColumns.clear();
    // What one key takes in memory: its record and, when a key needs stores, a store per key.
    std::size_t width = sizeof(SortRecord), stored = 0;
    bool needsStores = false;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const SQLColumnDescriptor &d = *child->GetColumnDescriptor(keys[k].column);
        const bool text = d.type == JSQL_STRING || d.type == JSQL_ML_STRING || d.type == JSQL_ARRAY || d.depth > 1;
        if (text) {
            // Collected as the text it sorts on, of any length.
            runDescriptors.push_back(std::make_unique<SQLColumnDescriptor>("key", JSQL_STRING, 0xFFFFFFFFu, false,
                                                                           SQL_VARIANCE_VARIABLE, TV_TRUE, 1));
        } else if (d.type == JSQL_RAW) {
            runDescriptors.push_back(std::make_unique<SQLColumnDescriptor>("key", JSQL_RAW, 0xFFFFFFFFu, false,
                                                                           SQL_VARIANCE_VARIABLE, TV_TRUE, 1));
        } else {
            runDescriptors.push_back(std::make_unique<SQLColumnDescriptor>("key", d.type, TV_TRUE, 1));
        }
        if (k >= kInlineKeys || !wholeNumberType(d.type)) needsStores = true;
        if (text || d.type == JSQL_RAW) stored += (d.length < 4096 ? d.length : 4096) + 16;
    }
    if (needsStores) width += keys.size() * sizeof(SQLValueStore) + stored;
    keyLimit = SQLRSKeyLimit::Keys(width);
    for (const char *name : {"keyId", "restId", "whole"})
        runDescriptors.push_back(std::make_unique<SQLColumnDescriptor>(name, JSQL_INTEGER, TV_FALSE, 1));
    for (auto &d : runDescriptors) runColumns.push_back(d.get());
    runScratch = std::make_unique<SQLValueStore[]>(runColumns.size());
    runRow.assign(runColumns.size(), nullptr);
}

const SQLValueStore *SQLRSSort::DoGetValueStoreAddr(int column) {
    if (!output || column < 0 || column >= numCols) return nullptr;
    return &output[column];
}

void SQLRSSort::DoExec() {
    loadPending = true;
    child->Exec();
}

int SQLRSSort::CompareKeyValues(const SQLValueStore &a, const SQLValueStore &b, Bool nullsAfterData) {
    const bool an = a.IsNull(), bn = b.IsNull();
    if (an && bn) return 0;
    if (bn) return nullsAfterData ? -1 : 1;
    if (an) return nullsAfterData ? 1 : -1;
    // The value store's order, asked once: texts collate in one call, whole numbers directly.
    if (a.type == b.type) {
        switch (a.type) {
            case JSQL_STRING: {
                // Equal texts collate equal, so equality is asked only of a collation tie.
                const int k = SQLRuntime::CompareWithPadding(a.data, b.data, a.Length(), b.Length());
                if (k != 0) return k < 0 ? -1 : 1;
                return SQLRuntime::EqualWithPadding(a.data, b.data, a.Length(), b.Length()) ? 0 : byteOrder(a, b);
            }
            case JSQL_INTEGER:
            case JSQL_DATE:
            case JSQL_INTERVAL_DAYS:
                return a.value.i < b.value.i ? -1 : (a.value.i > b.value.i ? 1 : 0);
            case JSQL_TIMESTAMP:
            case JSQL_INTERVAL_SECONDS:
                return a.value.l < b.value.l ? -1 : (a.value.l > b.value.l ? 1 : 0);
            default:
                break;
        }
    }
    if (SQLValueStore::Compare(&a, &b, SQL_COMP_EQ) == TV_TRUE) return 0;
    return SQLValueStore::Compare(&a, &b, SQL_COMP_LT) == TV_TRUE ? -1 : 1;
}

namespace {
bool wholeNumber(const SQLValueStore &v, int64_t &n) {
    switch (v.type) {
        case JSQL_INTEGER:
        case JSQL_DATE:
        case JSQL_INTERVAL_DAYS:
            n = v.value.i;
            return true;
        case JSQL_TIMESTAMP:
        case JSQL_INTERVAL_SECONDS:
            n = v.value.l;
            return true;
        default:
            return false;
    }
}

void setWholeNumber(SQLValueStore &v, SQLType type, int64_t n) {
    switch (type) {
        case JSQL_DATE:
            v.SetDate(static_cast<int>(n));
            break;
        case JSQL_INTERVAL_DAYS:
            v.SetIntervalDays(static_cast<int>(n));
            break;
        case JSQL_TIMESTAMP:
            v.SetTimestamp(n);
            break;
        case JSQL_INTERVAL_SECONDS:
            v.SetIntervalSeconds(n);
            break;
        default:
            v.SetInteger(static_cast<int>(n));
            break;
    }
}
}  // namespace

SQLValueStore &SQLRSSort::storeFor(std::size_t row, std::size_t key) {
    const std::size_t chunk = row / kChunkRows;
    if (chunks.size() <= chunk) chunks.resize(chunk + 1);
    if (!chunks[chunk]) chunks[chunk] = std::make_unique<SQLValueStore[]>(kChunkRows * keys.size());
    return chunks[chunk][(row % kChunkRows) * keys.size() + key];
}

void SQLRSSort::collectKeys(uint32_t keyId, uint32_t restId) {
    SortRecord record{};
    const auto row = static_cast<uint32_t>(records.size());
    record.row = row;
    record.keyId = keyId;
    record.restId = restId;
    record.keysCollectedWhole = true;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const SQLValueStore *v = keys[k].address;
        if (k < kInlineKeys) {
            record.kind[k] = StoredKey;
            if (v->IsNull()) {
                record.kind[k] = NullKey;
            } else if (wholeNumber(*v, record.number[k])) {
                record.kind[k] = WholeKey;
                record.type[k] = static_cast<uint8_t>(v->type);
            }
            if (record.kind[k] != StoredKey) continue;
        }
        SQLValueStore &target = storeFor(row, k);
        if (v->type == JSQL_ML_STRING && !v->IsNull()) {
            // Sorts on its text, as a multi-language element does.
            target.SetString(v->Bytes(), v->Length());
            record.keysCollectedWhole = false;
        } else if (v->type != JSQL_ARRAY) {
            target.Copy(v);
        } else {
            // A multi-language value sorts on the text of the key's language.
            record.keysCollectedWhole = false;
            const int language = keys[k].language;
            if (language < 0 || language >= v->ElementCount() || v->Element(language).IsNull()) {
                target.SetNull();
            } else {
                const SQLValueStore &element = v->Element(language);
                target.SetString(element.Bytes(), element.Length());
            }
        }
    }
    // Grown by hand, so that the records never take more room than the limit.
    if (records.size() == records.capacity())
        records.reserve(std::min(keyLimit, std::max<std::size_t>(records.capacity() * 2, 1024)));
    records.push_back(record);
    mostKeys = std::max(mostKeys, records.size());
}

const SQLValueStore &SQLRSSort::storedKeyOf(const SortRecord &r, std::size_t key) const {
    return chunks[r.row / kChunkRows][(r.row % kChunkRows) * keys.size() + key];
}

const SQLValueStore &SQLRSSort::keyOf(const SortRecord &r, std::size_t key, SQLValueStore &scratch) const {
    if (key >= kInlineKeys || r.kind[key] == StoredKey) return storedKeyOf(r, key);
    if (r.kind[key] == NullKey)
        scratch.SetNull();
    else
        setWholeNumber(scratch, static_cast<SQLType>(r.type[key]), r.number[key]);
    return scratch;
}

int SQLRSSort::compareKey(const SortRecord &a, const SortRecord &b, std::size_t k) const {
    if (k < kInlineKeys && a.kind[k] != StoredKey && b.kind[k] != StoredKey) {
        if (a.kind[k] == NullKey || b.kind[k] == NullKey) {
            if (a.kind[k] == b.kind[k]) return 0;
            return (a.kind[k] == NullKey) == (nullsAfterData != 0) ? 1 : -1;
        }
        return a.number[k] < b.number[k] ? -1 : (a.number[k] > b.number[k] ? 1 : 0);
    }
    // Two stored keys need no scratch stores.
    if (k >= kInlineKeys || (a.kind[k] == StoredKey && b.kind[k] == StoredKey))
        return CompareKeyValues(storedKeyOf(a, k), storedKeyOf(b, k), nullsAfterData);
    SQLValueStore left, right;
    return CompareKeyValues(keyOf(a, k, left), keyOf(b, k, right), nullsAfterData);
}

void SQLRSSort::sortRecords() {
    std::sort(records.begin(), records.end(), [&](const SortRecord &a, const SortRecord &b) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            int c = compareKey(a, b, k);
            if (keys[k].descending) c = -c;
            if (c != 0) return c < 0;
        }
        return a.row < b.row;
    });
}

std::unique_ptr<SQLVSBuffer> SQLRSSort::newRun() const {
    return std::make_unique<SQLVSBuffer>(runColumns, kRunCacheRows);
}

void SQLRSSort::writeRun() {
    sortRecords();
    auto run = newRun();
    const std::size_t n = keys.size();
    for (const SortRecord &r : records) {
        for (std::size_t k = 0; k < n; ++k) runRow[k] = &keyOf(r, k, runScratch[k]);
        runScratch[n].SetInteger(static_cast<int>(r.keyId));
        runScratch[n + 1].SetInteger(static_cast<int>(r.restId));
        runScratch[n + 2].SetInteger(r.keysCollectedWhole ? 1 : 0);
        for (std::size_t c = n; c < n + 3; ++c) runRow[c] = &runScratch[c];
        run->Write(runRow.data());
    }
    run->Settle();
    runs.push_back(std::move(run));
    runLevels.push_back(0);
    records.clear();
    for (;;) {
        const std::size_t n = runs.size();
        if (n < kMergeWidth) break;
        const int level = runLevels[n - 1];
        bool same = true;
        for (std::size_t i = n - kMergeWidth; i < n && same; ++i) same = runLevels[i] == level;
        if (!same) break;
        mergeInto(n - kMergeWidth, kMergeWidth);
    }
}

bool SQLRSSort::runRowAfter(std::size_t a, std::size_t b) const {
    const SQLValueStore *x = heads[a], *y = heads[b];
    for (std::size_t k = 0; k < keys.size(); ++k) {
        int c = CompareKeyValues(x[k], y[k], nullsAfterData);
        if (keys[k].descending) c = -c;
        if (c != 0) return c > 0;
    }
    return a > b;
}

void SQLRSSort::startMerge(std::size_t first, std::size_t count) {
    mergeFirst = first;
    heads.assign(count, nullptr);
    heap.clear();
    for (std::size_t i = 0; i < count; ++i) {
        runs[first + i]->Iterate();
        heads[i] = runs[first + i]->NextRowForRead();
        if (heads[i]) heap.push_back(i);
    }
    const auto after = [&](std::size_t a, std::size_t b) { return runRowAfter(a, b); };
    std::make_heap(heap.begin(), heap.end(), after);
    merging = true;
}

const SQLValueStore *SQLRSSort::mergedRow() const { return heap.empty() ? nullptr : heads[heap.front()]; }

void SQLRSSort::takeMerged() {
    const auto after = [&](std::size_t a, std::size_t b) { return runRowAfter(a, b); };
    std::pop_heap(heap.begin(), heap.end(), after);
    const std::size_t run = heap.back();
    heads[run] = runs[mergeFirst + run]->NextRowForRead();
    if (heads[run])
        std::push_heap(heap.begin(), heap.end(), after);
    else
        heap.pop_back();
}

void SQLRSSort::mergeInto(std::size_t first, std::size_t count) {
    auto out = newRun();
    startMerge(first, count);
    for (const SQLValueStore *row; (row = mergedRow()) != nullptr; takeMerged()) {
        for (std::size_t c = 0; c < runColumns.size(); ++c) runRow[c] = &row[c];
        out->Write(runRow.data());
    }
    merging = false;
    out->Settle();
    const int level = runLevels[first] + 1;
    runs.erase(runs.begin() + static_cast<long>(first), runs.begin() + static_cast<long>(first + count));
    runLevels.erase(runLevels.begin() + static_cast<long>(first), runLevels.begin() + static_cast<long>(first + count));
    runs.insert(runs.begin() + static_cast<long>(first), std::move(out));
    runLevels.insert(runLevels.begin() + static_cast<long>(first), level);
}

void SQLRSSort::mergeRuns() {
    while (runs.size() > kMergeWidth)
        for (std::size_t first = 0; first + 1 < runs.size(); ++first)
            mergeInto(first, std::min(kMergeWidth, runs.size() - first));
    startMerge(0, runs.size());
}

void SQLRSSort::load() {
    clearRows();
    while (child->Fetch()) {
        const uint32_t keyId = keyRows->Write(keyAddresses.data()).GetOffset();
        const uint32_t restId = restRows ? restRows->Write(restAddresses.data()).GetOffset() : 0;
        collectKeys(keyId, restId);
        if (records.size() >= keyLimit) writeRun();
    }
    if (runs.empty()) {
        sortRecords();
    } else {
        if (!records.empty()) writeRun();
        mergeRuns();
    }
    position = 0;
}

void SQLRSSort::deliverRest(bool keysWhole, uint32_t keyId, uint32_t restId) {
    if (!keysWhole) {
        const SQLValueStore *keyRow = keyRows->GetForRead(SQLVSBufferId(keyId));
        for (std::size_t k = 0; k < keys.size(); ++k) output[keys[k].column].Copy(&keyRow[k]);
    }
    if (restRows) {
        const SQLValueStore *restRow = restRows->GetForRead(SQLVSBufferId(restId));
        for (std::size_t i = 0; i < restColumns.size(); ++i) output[restColumns[i]].Copy(&restRow[i]);
    }
}

void SQLRSSort::deliverRecord(const SortRecord &record) {
    if (record.keysCollectedWhole) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            SQLValueStore &out = output[keys[k].column];
            if (k < kInlineKeys && record.kind[k] == NullKey)
                out.SetNull();
            else if (k < kInlineKeys && record.kind[k] == WholeKey)
                setWholeNumber(out, static_cast<SQLType>(record.type[k]), record.number[k]);
            else
                out.Copy(&chunks[record.row / kChunkRows][(record.row % kChunkRows) * keys.size() + k]);
        }
    }
    deliverRest(record.keysCollectedWhole, record.keyId, record.restId);
}

void SQLRSSort::deliverRunRow(const SQLValueStore *row) {
    const std::size_t n = keys.size();
    const bool whole = row[n + 2].value.i != 0;
    if (whole)
        for (std::size_t k = 0; k < n; ++k) {
            SQLValueStore &out = output[keys[k].column];
            if (row[k].IsNull())
                out.SetNull();
            else
                out.Copy(&row[k]);
        }
    deliverRest(whole, static_cast<uint32_t>(row[n].value.i), static_cast<uint32_t>(row[n + 1].value.i));
}

int SQLRSSort::DoFetch() {
    // A failure while keys are stored, spilled or read back leaves no file behind.
    try {
        if (loadPending) {
            loadPending = false;
            load();
        } else if (merging) {
            if (mergedRow()) takeMerged();
        } else if (position < records.size()) {
            ++position;
        }
        if (merging) {
            const SQLValueStore *row = mergedRow();
            if (!row) return 0;
            deliverRunRow(row);
            return 1;
        }
        if (position >= records.size()) return 0;
        deliverRecord(records[position]);
        return 1;
    } catch (...) {
        clearRows();
        throw;
    }
}

void SQLRSSort::clearRows() {
    merging = false;
    heads.clear();
    heap.clear();
    runs.clear();
    runLevels.clear();
    mostKeys = 0;
    records.clear();
    records.shrink_to_fit();
    chunks.clear();
    position = 0;
    if (keyRows) keyRows->Empty();
    if (restRows) restRows->Empty();
}

void SQLRSSort::DoBreak() {
    clearRows();
    loadPending = false;
    child->Break();
}

void SQLRSSort::DoAcceptVisit(SQLVisitor &visitor) {
    acceptVisit(
        visitor, [] {}, [&] { visitor.VisitSQLRSSort(this); });
}

void SQLRSSort::DoLog() {
    logBlock("SQLRSSort(", [&](SQLLogger &log) {
        for (Bool more = specs->First(); more; more = specs->Next()) {
            specs->GetCurrent().Log();
            log << endl;
        }
        log << "Sorts NULLs after data: " << (nullsAfterData ? "True" : "False") << endl;
    });
}
