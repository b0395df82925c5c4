// The sort row source: loading, the one stable sort of the collected keys, delivery from
// the row buffers and its share of optimisation and simplification.
#include "sql/RowSource/SQLRSSort.h"

#include <algorithm>
#include <cstdio>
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

unsigned lengthWithoutTrailingBlanks(const SQLValueStore &v) {
    unsigned n = v.Length();
    while (n > 0 && v.Bytes()[n - 1] == ' ') --n;
    return n;
}

// Collation may find unequal texts equal (UTF-T, a terminator or a blank form inside): their
// bytes up to trailing blanks then decide, which are equal exactly when the texts are equal
// under blank padding, so that the order stays a strict weak one.
int byteOrder(const SQLValueStore &a, const SQLValueStore &b) {
    const unsigned la = lengthWithoutTrailingBlanks(a), lb = lengthWithoutTrailingBlanks(b), n = la < lb ? la : lb;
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
    firstDescending = !keys.empty() && keys[0].descending;
    prepareRecords();
}

namespace {
bool wholeNumberType(SQLType type) {
    return type == JSQL_INTEGER || type == JSQL_DATE || type == JSQL_INTERVAL_DAYS || type == JSQL_TIMESTAMP ||
           type == JSQL_INTERVAL_SECONDS;
}
}  // namespace

void SQLRSSort::prepareRecords() {
    // What one key takes in memory: its record and, when a key needs stores, a store per key.
    std::size_t width = sizeof(SortRecord), stored = 0;
    bool needsStores = false;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const SQLColumnDescriptor &d = *child->GetColumnDescriptor(keys[k].column);
        const bool text = d.type == JSQL_STRING || d.type == JSQL_ML_STRING || d.type == JSQL_ARRAY || d.depth > 1;
        if (k >= kInlineKeys || !wholeNumberType(d.type)) needsStores = true;
        if (text || d.type == JSQL_RAW) stored += (d.length < 4096 ? d.length : 4096) + 16;
    }
    if (needsStores) width += keys.size() * sizeof(SQLValueStore) + stored;
    keyLimit = SQLRSKeyLimit::Keys(width);
    keyScratch = std::make_unique<SQLValueStore[]>(keys.size() > 0 ? keys.size() : 1);
    keyRow.assign(keys.size(), nullptr);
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
                const int k = SQLRuntime::CompareWithPadding(a.data, b.data, a.Length(), b.Length());
                if (k != 0) return k < 0 ? -1 : 1;
                return byteOrder(a, b);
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

namespace {
// The value a key sorts on, in target; false when that is not the key's value itself: a
// multi-language value sorts on the text of the key's language.
bool sortValueOf(const SQLValueStore &v, int language, SQLValueStore &target) {
    if (v.type == JSQL_ML_STRING && !v.IsNull()) {
        target.SetString(v.Bytes(), v.Length());
        return false;
    }
    if (v.type != JSQL_ARRAY) {
        target.Copy(&v);
        return true;
    }
    if (language < 0 || language >= v.ElementCount() || v.Element(language).IsNull()) {
        target.SetNull();
    } else {
        const SQLValueStore &element = v.Element(language);
        target.SetString(element.Bytes(), element.Length());
    }
    return false;
}

// The text's sort prefix, moved into the signed range so that it compares as whole numbers do.
int64_t prefixNumber(const SQLValueStore &text) {
    return static_cast<int64_t>(SQLRuntime::SortPrefix(text.Bytes(), text.Length()) ^ (uint64_t{1} << 63));
}
}  // namespace

SQLValueStore &SQLRSSort::storeFor(std::size_t row, std::size_t key) {
    const std::size_t chunk = row / kChunkRows;
    if (chunks.size() <= chunk) chunks.resize(chunk + 1);
    if (!chunks[chunk]) chunks[chunk] = std::make_unique<SQLValueStore[]>(kChunkRows * keys.size());
    return chunks[chunk][(row % kChunkRows) * keys.size() + key];
}

SQLRSSort::SortRecord &SQLRSSort::collectKeys(uint32_t restId) {
    SortRecord record{};
    const auto row = static_cast<uint32_t>(records.size());
    record.row = row;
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
        if (!sortValueOf(*v, keys[k].language, target)) record.keysCollectedWhole = false;
        if (k < kInlineKeys && target.type == JSQL_STRING && !target.IsNull()) {
            record.kind[k] = TextKey;
            record.number[k] = prefixNumber(target);
        }
    }
    // Keys kept whole reach the key rows only when their batch is written out; they are
    // refused now what the key rows could not hold.
    if (record.keysCollectedWhole) keyRows->CheckFits(keyAddresses.data());
    // Grown by hand, so that the records never take more room than the limit.
    if (records.size() == records.capacity())
        records.reserve(std::min(keyLimit, std::max<std::size_t>(records.capacity() * 2, 1024)));
    records.push_back(record);
    mostKeys = std::max(mostKeys, records.size());
    return records.back();
}

const SQLValueStore &SQLRSSort::storedKeyOf(const SortRecord &r, std::size_t key) const {
    return chunks[r.row / kChunkRows][(r.row % kChunkRows) * keys.size() + key];
}

const SQLValueStore &SQLRSSort::keyOf(const SortRecord &r, std::size_t key, SQLValueStore &scratch) const {
    if (key >= kInlineKeys || !inlineKind(r.kind[key])) return storedKeyOf(r, key);
    if (r.kind[key] == NullKey)
        scratch.SetNull();
    else
        setWholeNumber(scratch, static_cast<SQLType>(r.type[key]), r.number[key]);
    return scratch;
}

int SQLRSSort::compareKey(const SortRecord &a, const SortRecord &b, std::size_t k) const {
    if (k >= kInlineKeys) return CompareKeyValues(storedKeyOf(a, k), storedKeyOf(b, k), nullsAfterData);
    const uint8_t ka = a.kind[k], kb = b.kind[k];
    if (inlineKind(ka) && inlineKind(kb)) {
        if (ka == NullKey || kb == NullKey) {
            if (ka == kb) return 0;
            return (ka == NullKey) == (nullsAfterData != 0) ? 1 : -1;
        }
        return a.number[k] < b.number[k] ? -1 : (a.number[k] > b.number[k] ? 1 : 0);
    }
    // Texts whose prefixes differ are ordered by them.
    if (ka == TextKey && kb == TextKey && a.number[k] != b.number[k]) return a.number[k] < b.number[k] ? -1 : 1;
    // Two stored keys need no scratch stores.
    if (!inlineKind(ka) && !inlineKind(kb))
        return CompareKeyValues(storedKeyOf(a, k), storedKeyOf(b, k), nullsAfterData);
    SQLValueStore left, right;
    return CompareKeyValues(keyOf(a, k, left), keyOf(b, k, right), nullsAfterData);
}

int SQLRSSort::compareRecords(const SortRecord &a, const SortRecord &b) const {
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const int c = compareKey(a, b, k);
        if (c != 0) return keys[k].descending ? -c : c;
    }
    return 0;
}

void SQLRSSort::sortRecords() {
    std::sort(records.begin(), records.end(), [&](const SortRecord &a, const SortRecord &b) {
        int c = firstKeyOrder(a, b);
        if (c == 0) c = compareRecords(a, b);
        return c != 0 ? c < 0 : a.row < b.row;
    });
}

uint32_t SQLRSSort::writeKeyRow(const SortRecord &record) {
    for (std::size_t k = 0; k < keys.size(); ++k) keyRow[k] = &keyOf(record, k, keyScratch[k]);
    return keyRows->Write(keyRow.data()).GetOffset();
}

namespace {
// A run record in the file: inline numbers, key row id, rest row id, kinds and types.
template <class TRecord>
constexpr std::size_t runRecordBytes() {
    return sizeof(TRecord::number) + sizeof(TRecord::keyId) + sizeof(TRecord::restId) + sizeof(TRecord::kind) +
           sizeof(TRecord::type);
}

template <class TField>
unsigned char *put(unsigned char *at, const TField &field) {
    std::memcpy(at, &field, sizeof field);
    return at + sizeof field;
}

template <class TField>
const unsigned char *take(const unsigned char *at, TField &field) {
    std::memcpy(&field, at, sizeof field);
    return at + sizeof field;
}
}  // namespace

void SQLRSSort::append(Run &run, const SortRecord &record) {
    unsigned char bytes[runRecordBytes<SortRecord>()];
    put(put(put(put(put(bytes, record.number), record.keyId), record.restId), record.kind), record.type);
    run.file->Write(bytes, sizeof bytes);
    ++run.records;
}

void SQLRSSort::writeRun() {
    sortRecords();
    Run run{std::make_unique<SQLTempFile>(), 0, 0};
    // The key rows of a run lie in its order, so that the merge reads them forward.
    for (SortRecord &r : records) {
        if (r.keysCollectedWhole) r.keyId = writeKeyRow(r);
        append(run, r);
    }
    run.file->Settle();
    runs.push_back(std::move(run));
    records.clear();
    for (;;) {
        const std::size_t n = runs.size();
        if (n < kMergeWidth) break;
        const int level = runs[n - 1].level;
        bool same = true;
        for (std::size_t i = n - kMergeWidth; i < n && same; ++i) same = runs[i].level == level;
        if (!same) break;
        mergeInto(n - kMergeWidth, kMergeWidth);
    }
}

bool SQLRSSort::loadHead(std::size_t i) {
    const Run &run = runs[mergeFirst + i];
    if (headsRead[i] == run.records) return false;
    ++headsRead[i];
    unsigned char bytes[runRecordBytes<SortRecord>()];
    run.file->Read(bytes, sizeof bytes);
    SortRecord &head = heads[i];
    take(take(take(take(take(bytes, head.number), head.keyId), head.restId), head.kind), head.type);
    head.row = static_cast<uint32_t>(i);
    // Keys read back for comparison are delivered from there when they are the values.
    const SQLValueStore *keyValues = nullptr;
    bool whole = true;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (k < kInlineKeys && inlineKind(head.kind[k])) continue;
        if (!keyValues) keyValues = keyRows->GetForRead(SQLVSBufferId(head.keyId));
        whole = sortValueOf(keyValues[k], keys[k].language, storeFor(i, k)) && whole;
    }
    head.keysCollectedWhole = keyValues && whole;
    return true;
}

bool SQLRSSort::headAfter(std::size_t a, std::size_t b) const {
    int c = firstKeyOrder(heads[a], heads[b]);
    if (c == 0) c = compareRecords(heads[a], heads[b]);
    return c != 0 ? c > 0 : a > b;
}

void SQLRSSort::startMerge(std::size_t first, std::size_t count) {
    mergeFirst = first;
    heads.assign(count, SortRecord{});
    headsRead.assign(count, 0);
    heap.clear();
    for (std::size_t i = 0; i < count; ++i) {
        runs[first + i].file->Seek(0, SEEK_SET);
        if (loadHead(i)) heap.push_back(i);
    }
    const auto after = [&](std::size_t a, std::size_t b) { return headAfter(a, b); };
    std::make_heap(heap.begin(), heap.end(), after);
    merging = true;
}

const SQLRSSort::SortRecord *SQLRSSort::mergedRecord() const { return heap.empty() ? nullptr : &heads[heap.front()]; }

void SQLRSSort::takeMerged() {
    const auto after = [&](std::size_t a, std::size_t b) { return headAfter(a, b); };
    std::pop_heap(heap.begin(), heap.end(), after);
    if (loadHead(heap.back()))
        std::push_heap(heap.begin(), heap.end(), after);
    else
        heap.pop_back();
}

void SQLRSSort::mergeInto(std::size_t first, std::size_t count) {
    Run out{std::make_unique<SQLTempFile>(), 0, runs[first].level + 1};
    startMerge(first, count);
    for (const SortRecord *r; (r = mergedRecord()) != nullptr; takeMerged()) append(out, *r);
    merging = false;
    out.file->Settle();
    runs.erase(runs.begin() + static_cast<long>(first), runs.begin() + static_cast<long>(first + count));
    runs.insert(runs.begin() + static_cast<long>(first), std::move(out));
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
        const uint32_t restId = restRows ? restRows->Write(restAddresses.data()).GetOffset() : 0;
        SortRecord &record = collectKeys(restId);
        if (!record.keysCollectedWhole) record.keyId = keyRows->Write(keyAddresses.data()).GetOffset();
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

void SQLRSSort::deliverRecord(const SortRecord &record) {
    if (record.keysCollectedWhole) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            SQLValueStore &out = output[keys[k].column];
            if (k < kInlineKeys && record.kind[k] == NullKey)
                out.SetNull();
            else if (k < kInlineKeys && record.kind[k] == WholeKey)
                setWholeNumber(out, static_cast<SQLType>(record.type[k]), record.number[k]);
            else
                out.Copy(&storedKeyOf(record, k));
        }
    } else {
        const SQLValueStore *keyValues = keyRows->GetForRead(SQLVSBufferId(record.keyId));
        for (std::size_t k = 0; k < keys.size(); ++k) output[keys[k].column].Copy(&keyValues[k]);
    }
    if (restRows) {
        const SQLValueStore *restRow = restRows->GetForRead(SQLVSBufferId(record.restId));
        for (std::size_t i = 0; i < restColumns.size(); ++i) output[restColumns[i]].Copy(&restRow[i]);
    }
}

int SQLRSSort::DoFetch() {
    // A failure while keys are stored, spilled or read back leaves no file behind.
    try {
        if (loadPending) {
            loadPending = false;
            load();
        } else if (merging) {
            if (mergedRecord()) takeMerged();
        } else if (position < records.size()) {
            ++position;
        }
        if (merging) {
            const SortRecord *record = mergedRecord();
            if (!record) return 0;
            deliverRecord(*record);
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
    headsRead.clear();
    heap.clear();
    runs.clear();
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
