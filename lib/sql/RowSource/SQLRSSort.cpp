// The sort row source: loading, the one stable sort of the collected rows, the runs and their
// merge, delivery, and its share of optimisation and simplification.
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
#include "sql/ValueStore/SQLVSBuffer.h"
#include "sql/ValueStore/SQLValueStore.h"
#include "sql/Visitors/SQLVisitor.h"

namespace {
// Declared as not returning, so that the overrides that consist of this call need no return value.
[[noreturn]] void unexpected(int line, const char *operation) {
    SQLAbort("lib/sql/RowSource/SQLRSSort", line, "Unexpected message SQLRSSort::%s", operation);
}

unsigned lengthWithoutTrailingBlanks(const unsigned char *text, unsigned n) {
    while (n > 0 && text[n - 1] == ' ') --n;
    return n;
}

// Collation may find unequal texts equal (UTF-T, a terminator or a blank form inside): their
// bytes up to trailing blanks then decide, which are equal exactly when the texts are equal
// under blank padding, so that the order stays a strict weak one.
int compareTexts(const unsigned char *a, unsigned lengthA, const unsigned char *b, unsigned lengthB) {
    const int k = SQLRuntime::CompareWithPadding(a, b, lengthA, lengthB);
    if (k != 0) return k < 0 ? -1 : 1;
    // Reached only when collation finds no difference. "ab" and "ab  " both shrink to 2 bytes and
    // stay equal; otherwise the first differing byte decides, or else the longer remainder comes
    // later.
    const unsigned la = lengthWithoutTrailingBlanks(a, lengthA), lb = lengthWithoutTrailingBlanks(b, lengthB);
    const unsigned n = la < lb ? la : lb;
    // With no bytes to compare the pointers may be null, which memcmp does not allow even for
    // length 0.
    const int bytes = n ? std::memcmp(a, b, n) : 0;
    if (bytes != 0) return bytes < 0 ? -1 : 1;
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

// Call it only when at least one side is NULL: two values that are both present also give 0 here,
// which would read as equal. With nullsAfterData set, a NULL on the left gives 1 and so comes
// later.
int nullOrder(bool aNull, bool bNull, Bool nullsAfterData) {
    if (aNull == bNull) return 0;
    return aNull == (nullsAfterData != 0) ? 1 : -1;
}
}  // namespace

// Takes over specs. The first key on a column stays and later ones on it are dropped, whatever
// their language or direction, so 2, 0, 2 becomes 2, 0. DoPrepare counts on this: keys and
// remaining columns together must fill exactly one row of numCols stores.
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

// A sort node does not answer these rewriting requests by returning itself unchanged; calling one
// of them ends in SQLAbort.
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

// The child is optimised first and then offered the sort order. If it accepts, this node gives
// way, so the caller must go on with the returned pointer and not with this one.
SQLRowSource *SQLRSSort::OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *conditions) {
    child = child->OptimizeTree(hints, conditions);
    SQLTruthValue placement = TV_UNKNOWN;
    if (child->PushSort(specs, &placement)) {
        // The list now belongs to the side that accepted it; without this the destructor would
        // delete it as well.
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
            // Language 2 sets bit value 4. A key whose language is not in 0 to 63 asks for all
            // languages, since no single bit stands for it and the shift would be undefined.
            usage.usedLangs = sortKey.GetLanguage() >= 0 && sortKey.GetLanguage() < 64
                                  ? SQLRSSimplifyInfo::UsedLangs{1} << sortKey.GetLanguage()
                                  : SQLRSSimplifyInfo::AllLangs();
            info->columnUsageInfo->Add(sortKey.GetColumn(), usage);
        }
    }
    child = child->SimplifyTree(info);
    // The child may have dropped or moved columns, so the keys follow its mapping. An empty
    // mapping means the numbers still hold. The mapping stays in info for the consumer, because a
    // sort passes its child's columns on in the same places.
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

// Divides the child's columns into keys, in sort order, and the rest, in column order; a stored
// row holds the keys first. With 4 columns sorted on 2 and then 0, the keys are 2, 0 and the rest
// 1, 3, so a stored row is 2, 0, 1, 3. collectRow writes this layout and deliverRow undoes it.
void SQLRSSort::DoPrepare(SQLRSPrepareContext *context) {
    // Comes first because the column count, addresses and descriptors below are taken from the
    // prepared child. The addresses are kept and read again for each fetched row.
    child->Prepare(context);
    numCols = child->GetNumCols();
    // At least one store, because DoGetValueStoreAddr takes a null output as not yet prepared.
    output = std::make_unique<SQLValueStore[]>(numCols > 0 ? numCols : 1);
    keys.clear();
    keyAddresses.clear();
    restColumns.clear();
    restAddresses.clear();
    std::vector<bool> isKey(numCols, false);
    std::vector<const SQLColumnDescriptor *> keyDescriptors, restDescriptors;
    for (Bool more = specs->First(); more; more = specs->Next()) {
        const SQLSortSpec &sortKey = specs->GetCurrent();
        const int c = sortKey.GetColumn();
        // Must come before isKey is indexed with the column.
        if (c < 0 || c >= numCols) throw SQLException("QP999", 215, "Sort key outside the columns of its input");
        isKey[c] = true;
        keys.push_back(Key{c, sortKey.GetLanguage(), sortKey.IsDescending() != 0});
        keyAddresses.push_back(child->GetValueStoreAddr(c));
        keyDescriptors.push_back(child->GetColumnDescriptor(c));
    }
    for (int c = 0; c < numCols; ++c) {
        if (isKey[c]) continue;
        restColumns.push_back(c);
        restAddresses.push_back(child->GetValueStoreAddr(c));
        restDescriptors.push_back(child->GetColumnDescriptor(c));
    }
    keyCodec = std::make_unique<RowCodec>(keyDescriptors);
    // A null restCodec tells the run code that all columns are keys, so one from an earlier
    // Prepare must not stay.
    restCodec.reset();
    if (!restColumns.empty()) restCodec = std::make_unique<RowCodec>(restDescriptors);
    firstDescending = !keys.empty() && keys[0].descending;
    prepareRecords();
}

void SQLRSSort::prepareRecords() {
    // What one row takes in memory: its record, a store per column and their declared texts.
    rowWidth = numCols > 0 ? static_cast<std::size_t>(numCols) : 1;
    std::size_t width = sizeof(SortRecord) + rowWidth * sizeof(SQLValueStore);
    for (int c = 0; c < numCols; ++c) {
        const SQLColumnDescriptor &d = *child->GetColumnDescriptor(c);
        const bool text = d.type == JSQL_STRING || d.type == JSQL_ML_STRING || d.type == JSQL_ARRAY || d.depth > 1;
        // An estimate from declared lengths, capped at 4096: a text declared with 100 adds 116
        // bytes, one with 10000 adds 4112.
        if (text || d.type == JSQL_RAW) width += (d.length < 4096 ? d.length : 4096) + 16;
    }
    // The number of rows held in memory before load writes them out as a run.
    keyLimit = SQLRSKeyLimit::Rows(width);
}

const SQLValueStore *SQLRSSort::DoGetValueStoreAddr(int column) {
    if (!output || column < 0 || column >= numCols) return nullptr;
    return &output[column];
}

// Only starts the child. Its rows are read and sorted by the first DoFetch, which loadPending
// triggers.
void SQLRSSort::DoExec() {
    loadPending = true;
    child->Exec();
}

// Gives the ascending order as -1, 0 or 1; turning it for a descending key is left to the caller.
int SQLRSSort::CompareKeyValues(const SQLValueStore &a, const SQLValueStore &b, Bool nullsAfterData) {
    const bool an = a.IsNull(), bn = b.IsNull();
    if (an || bn) return nullOrder(an, bn, nullsAfterData);
    // The value store's order, asked once: texts collate in one call, whole numbers directly.
    if (a.type == b.type) {
        switch (a.type) {
            case JSQL_STRING:
                return compareTexts(a.data, a.Length(), b.data, b.Length());
            case JSQL_INTEGER:
            case JSQL_DATE:
            case JSQL_INTERVAL_DAYS:
                // Compared and not subtracted, since the difference of two distant integers can
                // overflow.
                return a.value.i < b.value.i ? -1 : (a.value.i > b.value.i ? 1 : 0);
            case JSQL_TIMESTAMP:
            case JSQL_INTERVAL_SECONDS:
                return a.value.l < b.value.l ? -1 : (a.value.l > b.value.l ? 1 : 0);
            default:
                break;
        }
    }
    // For other types the value store is asked twice. Whatever is neither equal nor less counts as
    // greater, an unknown answer included.
    if (SQLValueStore::Compare(&a, &b, SQL_COMP_EQ) == TV_TRUE) return 0;
    return SQLValueStore::Compare(&a, &b, SQL_COMP_LT) == TV_TRUE ? -1 : 1;
}

namespace {
// Widens the integer-based types to one 64-bit number, so that a record can hold each of them in
// the same field. On false n is left as it was.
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

// What a key sorts on: the value itself, or for a multi-language value the text of the key's
// language (NULL when the value has none).
struct SortView {
    const SQLValueStore *store;  // the value, or null for a language's text
    bool null;
    const unsigned char *text;  // a STRING's or the language's text
    unsigned length;
    bool IsText() const { return !null && (store == nullptr || store->type == JSQL_STRING); }
};

// Language 1 of an array picks its second element; a language outside the array, or a NULL
// element, sorts as NULL. The view borrows the value's bytes and must not outlive the store.
SortView viewOf(const SQLValueStore &v, int language) {
    if (v.type == JSQL_ARRAY) {
        if (language < 0 || language >= v.ElementCount() || v.Element(language).IsNull())
            return {nullptr, true, nullptr, 0};
        const SQLValueStore &element = v.Element(language);
        return {nullptr, false, element.Bytes(), element.Length()};
    }
    if (v.type == JSQL_ML_STRING && !v.IsNull()) return {nullptr, false, v.Bytes(), v.Length()};
    return {&v, v.IsNull() != 0, v.Bytes(), v.Length()};
}

// The text's sort prefix, moved into the signed range so that it compares as whole numbers do.
int64_t prefixNumber(const SortView &text) {
    // Flipping the top bit turns unsigned order into signed order: prefix 0 becomes the smallest
    // int64_t and 2^63 becomes 0.
    return static_cast<int64_t>(SQLRuntime::SortPrefix(text.text, text.length) ^ (uint64_t{1} << 63));
}
}  // namespace

// Chunks are allocated when first needed and do not move when more are added, so row pointers stay
// valid. Row kChunkRows + 2 is the third row of the second chunk. Merging uses the same stores,
// with one row for each run being merged.
SQLValueStore *SQLRSSort::rowStores(std::size_t row) {
    const std::size_t chunk = row / kChunkRows;
    if (chunks.size() <= chunk) chunks.resize(chunk + 1);
    if (!chunks[chunk]) chunks[chunk] = std::make_unique<SQLValueStore[]>(kChunkRows * rowWidth);
    return &chunks[chunk][(row % kChunkRows) * rowWidth];
}

// Copies the child's current row into stores of its own and builds a small record for sorting,
// which carries shortcuts for the first kInlineKeys keys.
void SQLRSSort::collectRow() {
    // Refused now what a row buffer's fixed-size rows could not hold, whether or not the row
    // goes to disk.
    keyCodec->writer.CheckFits(keyAddresses.data());
    if (restCodec) restCodec->writer.CheckFits(restAddresses.data());
    SortRecord record{};
    // Both the place of the row's stores and its arrival number, by which sortRecords breaks ties.
    // It starts again at 0 after each run.
    record.row = static_cast<uint32_t>(records.size());
    SQLValueStore *row = rowStores(record.row);
    const std::size_t keyCount = keys.size();
    for (std::size_t k = 0; k < keyCount; ++k) SQLVSBuffer::CopyValue(row[k], keyAddresses[k]);
    for (std::size_t i = 0; i < restAddresses.size(); ++i) SQLVSBuffer::CopyValue(row[keyCount + i], restAddresses[i]);
    for (std::size_t k = 0; k < keyCount && k < kInlineKeys; ++k) {
        const SortView v = viewOf(row[k], keys[k].language);
        // The fallback: such a key is compared through the stored values.
        record.kind[k] = StoredKey;
        if (v.null) {
            record.kind[k] = NullKey;
        } else if (v.store && wholeNumber(*v.store, record.number[k])) {
            record.kind[k] = WholeKey;
        } else if (v.IsText()) {
            record.kind[k] = TextKey;
            // A shortcut only: different prefixes decide, but equal ones do not prove the texts
            // equal.
            record.number[k] = prefixNumber(v);
        }
    }
    // Grown by hand, so that the records never take more room than the limit.
    if (records.size() == records.capacity())
        records.reserve(std::min(keyLimit, std::max<std::size_t>(records.capacity() * 2, 1024)));
    records.push_back(record);
    // Not lowered when a run is written, so it holds the peak number of rows in memory since
    // clearRows.
    mostKeys = std::max(mostKeys, records.size());
}

// The full comparison, for keys beyond the inline ones and for those the record cannot settle.
// Like CompareKeyValues it ignores the key's direction.
int SQLRSSort::compareStored(const SQLValueStore &a, const SQLValueStore &b, int language) const {
    const SortView x = viewOf(a, language), y = viewOf(b, language);
    if (x.null || y.null) return nullOrder(x.null, y.null, nullsAfterData);
    if (x.IsText() && y.IsText()) return compareTexts(x.text, x.length, y.text, y.length);
    if (x.store && y.store) return CompareKeyValues(*x.store, *y.store, nullsAfterData);
    // A language's text beside a value of another type: the value store's rules.
    SQLValueStore left, right;
    if (!x.store) left.SetString(x.text, x.length);
    if (!y.store) right.SetString(y.text, y.length);
    return CompareKeyValues(x.store ? *x.store : left, y.store ? *y.store : right, nullsAfterData);
}

int SQLRSSort::compareKey(const SortRecord &a, const SortRecord &b, std::size_t k) const {
    if (k < kInlineKeys) {
        const uint8_t ka = a.kind[k], kb = b.kind[k];
        if (ka == NullKey || kb == NullKey) return nullOrder(ka == NullKey, kb == NullKey, nullsAfterData);
        // Whole numbers are settled here even when equal; texts only when their prefixes differ,
        // which relies on prefixes ordering as compareTexts does. Equal prefixes and mixed kinds
        // go on to the stored values.
        if (ka == kb && (ka == WholeKey || (ka == TextKey && a.number[k] != b.number[k])))
            return a.number[k] < b.number[k] ? -1 : (a.number[k] > b.number[k] ? 1 : 0);
    }
    return compareStored(rowOf(a)[k], rowOf(b)[k], keys[k].language);
}

int SQLRSSort::compareRecords(const SortRecord &a, const SortRecord &b) const {
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const int c = compareKey(a, b, k);
        // A descending key turns the whole result, the place of its NULLs included.
        if (c != 0) return keys[k].descending ? -c : c;
    }
    return 0;
}

// std::sort does not keep equal elements in order, so the arrival number decides last, which makes
// the sort stable. Only the records move; the stores stay where they are.
void SQLRSSort::sortRecords() {
    std::sort(records.begin(), records.end(), [&](const SortRecord &a, const SortRecord &b) {
        int c = firstKeyOrder(a, b);
        if (c == 0) c = compareRecords(a, b);
        return c != 0 ? c < 0 : a.row < b.row;
    });
}

namespace {
// A run record's head in the file: inline numbers, kinds, and the sizes of the encoded keys
// and rest columns that follow it.
template <class TRecord>
constexpr std::size_t runHeadBytes() {
    // Adds up the fields and not sizeof(TRecord), because they are written without padding and the
    // row number is left out: loadHead sets a new one.
    return sizeof(TRecord::number) + sizeof(TRecord::kind) + 2 * sizeof(uint32_t);
}

template <class TField>
unsigned char *put(unsigned char *at, const TField &field) {
    // Copied bytewise, since a position within the head need not be aligned for the field.
    std::memcpy(at, &field, sizeof field);
    return at + sizeof field;
}

template <class TField>
const unsigned char *take(const unsigned char *at, TField &field) {
    std::memcpy(&field, at, sizeof field);
    return at + sizeof field;
}
}  // namespace

void SQLRSSort::append(Run &run, const SortRecord &record, const unsigned char *keys, uint32_t keyBytes,
                       const unsigned char *rest, uint32_t restBytes) {
    unsigned char head[runHeadBytes<SortRecord>()];
    // Nested calls run from the inside out: numbers, kinds, key size, rest size. loadHead must
    // take them in the same order.
    put(put(put(put(head, record.number), record.kind), keyBytes), restBytes);
    run.file->Write(head, sizeof head);
    run.file->Write(keys, keyBytes);
    run.file->Write(rest, restBytes);
    // loadHead finds the end of the run by this count, not by the end of the file.
    ++run.records;
}

namespace {
constexpr std::size_t kCacheLine = 64;

void prefetchBytes(const void *start, std::size_t bytes) {
    const auto *p = static_cast<const unsigned char *>(start);
    // One hint for each 64 bytes, so 130 bytes take three.
    for (std::size_t at = 0; at < bytes; at += kCacheLine) __builtin_prefetch(p + at);
}
}  // namespace

// Positions past the last record are ignored, so writeRun can look ahead without checking. The
// text pass reads the stores themselves, which is why it follows the pass for the stores at a
// shorter distance.
void SQLRSSort::prefetchRow(std::size_t record, bool texts) const {
    if (record >= records.size()) return;
    const SQLValueStore *row = rowOf(records[record]);
    if (!texts) return prefetchBytes(row, rowWidth * sizeof(SQLValueStore));
    for (std::size_t c = 0; c < rowWidth; ++c)
        if (row[c].data) prefetchBytes(row[c].data, std::min<std::size_t>(row[c].Length(), 4 * kCacheLine));
}

// Sorts the collected rows, writes them to a new run of level 0 and empties the records for the
// next rows.
void SQLRSSort::writeRun() {
    sortRecords();
    Run run{std::make_unique<SQLTempFile>(), 0, 0};
    // Sorted, the rows lie far apart in memory: a row's stores are fetched some rows ahead, and
    // its texts when the stores are there.
    constexpr std::size_t kStoresAhead = 16, kTextsAhead = 8;
    for (std::size_t i = 0; i < records.size(); ++i) {
        prefetchRow(i + kStoresAhead, false);
        prefetchRow(i + kTextsAhead, true);
        const SortRecord &r = records[i];
        const SQLValueStore *row = rowOf(r);
        const uint32_t keySize = keyCodec->writer.Encode(row, keyBytes);
        const uint32_t restSize = restCodec ? restCodec->writer.Encode(row + keys.size(), restBytes) : 0;
        append(run, r, keyBytes.data(), keySize, restBytes.data(), restSize);
    }
    run.file->Settle();
    runs.push_back(std::move(run));
    // Must happen before the merging below: loadHead decodes into the first row stores and
    // overwrites the rows just written. The chunks are kept for reuse.
    records.clear();
    // Works like a carry in counting: once the last kMergeWidth runs share a level, they become
    // one run of the next level, which may complete another group. If the width were 4, 16 written
    // runs would end as one of level 2. Only neighbours are merged, so the runs stay in order of
    // arrival.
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

// Reads the run's next record into its head, going forward from the file's current position; false
// at the end of the run, with the head unchanged.
bool SQLRSSort::loadHead(std::size_t i) {
    const Run &run = runs[mergeFirst + i];
    Head &head = heads[i];
    if (head.read == run.records) return false;
    ++head.read;
    unsigned char bytes[runHeadBytes<SortRecord>()];
    run.file->Read(bytes, sizeof bytes);
    take(take(take(take(bytes, head.record.number), head.record.kind), head.keyBytes), head.restBytes);
    // Points the record at the store row of this head, where the keys are decoded below and where
    // the comparisons look for them.
    head.record.row = static_cast<uint32_t>(i);
    head.bytes.resize(std::size_t{head.keyBytes} + head.restBytes);
    run.file->Read(head.bytes.data(), head.bytes.size());
    // The keys are compared on; the rest is decoded only when the row is delivered.
    keyCodec->reader.Decode(head.bytes.data(), head.keyBytes, rowStores(i));
    return true;
}

// The heap functions keep the greatest element in front, so ordering by "comes after" puts the
// earliest row there. On a tie the run with the lower index wins, since it holds the earlier rows;
// this carries the stable order across runs.
bool SQLRSSort::headAfter(std::size_t a, std::size_t b) const {
    int c = firstKeyOrder(heads[a].record, heads[b].record);
    if (c == 0) c = compareRecords(heads[a].record, heads[b].record);
    return c != 0 ? c > 0 : a > b;
}

void SQLRSSort::startMerge(std::size_t first, std::size_t count) {
    mergeFirst = first;
    heads.resize(count);
    heap.clear();
    for (std::size_t i = 0; i < count; ++i) {
        heads[i].read = 0;
        // A run just written is positioned at its end.
        runs[first + i].file->Seek(0, SEEK_SET);
        // A run without records never enters the heap, so each index in it has a loaded head.
        if (loadHead(i)) heap.push_back(i);
    }
    const auto after = [&](std::size_t a, std::size_t b) { return headAfter(a, b); };
    std::make_heap(heap.begin(), heap.end(), after);
    merging = true;
}

// Null when all runs are used up. The next takeMerged may overwrite what the pointer shows.
SQLRSSort::Head *SQLRSSort::mergedHead() { return heap.empty() ? nullptr : &heads[heap.front()]; }

void SQLRSSort::takeMerged() {
    const auto after = [&](std::size_t a, std::size_t b) { return headAfter(a, b); };
    // The pop comes before loadHead because it still compares with the old head. It moves the
    // index to the back, outside the heap, where the head may change before it is pushed again.
    // The heap must not be empty.
    std::pop_heap(heap.begin(), heap.end(), after);
    if (loadHead(heap.back()))
        std::push_heap(heap.begin(), heap.end(), after);
    else
        heap.pop_back();
}

void SQLRSSort::mergeInto(std::size_t first, std::size_t count) {
    Run out{std::make_unique<SQLTempFile>(), 0, runs[first].level + 1};
    startMerge(first, count);
    // The encoded bytes are copied as they stand, keys first and then the rest, so the other
    // columns are not decoded in between.
    for (const Head *h; (h = mergedHead()) != nullptr; takeMerged())
        append(out, h->record, h->bytes.data(), h->keyBytes, h->bytes.data() + h->keyBytes, h->restBytes);
    merging = false;
    out.file->Settle();
    runs.erase(runs.begin() + static_cast<long>(first), runs.begin() + static_cast<long>(first + count));
    // The merged run takes the place of its inputs, which keeps the runs in order of arrival for
    // headAfter.
    runs.insert(runs.begin() + static_cast<long>(first), std::move(out));
}

void SQLRSSort::mergeRuns() {
    // Each pass merges neighbouring groups, and a single run left at the end is not copied. If the
    // width were 4, 10 runs would become groups of 4, 4 and 2 and leave 3 runs.
    while (runs.size() > kMergeWidth)
        for (std::size_t first = 0; first + 1 < runs.size(); ++first)
            mergeInto(first, std::min(kMergeWidth, runs.size() - first));
    // The last merge is only opened here; DoFetch draws its rows one by one, so no final file is
    // written.
    startMerge(0, runs.size());
}

// Reads the child to its end before the first row can be delivered. Without a run the rows are
// sorted and delivered from memory; otherwise delivery goes through the merge.
void SQLRSSort::load() {
    clearRows();
    while (child->Fetch()) {
        collectRow();
        if (records.size() >= keyLimit) writeRun();
    }
    if (runs.empty()) {
        sortRecords();
    } else {
        // The merge reads from runs alone, so the rows still in memory become the last one.
        if (!records.empty()) writeRun();
        mergeRuns();
    }
    position = 0;
}

// Puts the stored order back into column order: a row stored as 2, 0, 1, 3 goes to the outputs
// with those numbers. The output stores stay at the addresses given to the consumer.
void SQLRSSort::deliverRow(const SQLValueStore *row) {
    const std::size_t keyCount = keys.size();
    for (std::size_t k = 0; k < keyCount; ++k) SQLVSBuffer::CopyValue(output[keys[k].column], &row[k]);
    for (std::size_t i = 0; i < restColumns.size(); ++i)
        SQLVSBuffer::CopyValue(output[restColumns[i]], &row[keyCount + i]);
}

int SQLRSSort::DoFetch() {
    // A failure while rows are stored, spilled or read back leaves no file behind.
    try {
        if (loadPending) {
            // Cleared before loading, so that a failed load is not started again by the next
            // fetch.
            loadPending = false;
            load();
        } else if (merging) {
            // The row delivered last is dropped only now, so the first row after loading is
            // delivered without a step. At the end the heap is empty, and further fetches return 0
            // again.
            if (mergedHead()) takeMerged();
        } else if (position < records.size()) {
            ++position;
        }
        if (merging) {
            Head *head = mergedHead();
            if (!head) return 0;
            SQLValueStore *row = rowStores(head->record.row);
            if (restCodec)
                restCodec->reader.Decode(head->bytes.data() + head->keyBytes, head->restBytes, row + keys.size());
            deliverRow(row);
            return 1;
        }
        if (position >= records.size()) return 0;
        deliverRow(rowOf(records[position]));
        return 1;
    } catch (...) {
        // Leaves no records, no merge and no pending load, so a fetch after the failure returns 0
        // until the next Exec.
        clearRows();
        throw;
    }
}

// Gives up rows, runs and buffers but keeps the keys and codecs, so another Exec can follow
// without a new Prepare.
void SQLRSSort::clearRows() {
    merging = false;
    heads.clear();
    heap.clear();
    runs.clear();
    mostKeys = 0;
    records.clear();
    // clear() alone keeps the capacity, which can be large after a big sort.
    records.shrink_to_fit();
    chunks.clear();
    keyBytes.clear();
    keyBytes.shrink_to_fit();
    restBytes.clear();
    restBytes.shrink_to_fit();
    position = 0;
}

void SQLRSSort::DoBreak() {
    clearRows();
    // Without this a fetch after Break would start loading from the child just stopped.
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
