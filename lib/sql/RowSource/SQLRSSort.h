// Delivers its child's rows in the order of its sort specifications. The other columns go
// into a row buffer (rest rows), which spills to a private file; the keys are collected in
// memory with the row ids and sorted stably, so that equal keys keep their input order;
// whole-number keys travel inline, without a value store, and texts carry a prefix of their
// collation weights, so that most comparisons are of two numbers. At most the key limit
// (SQLRSKeyLimit) is held in memory: beyond it each full batch is sorted, its keys are
// written in that order to the key rows and its records (inline keys and row ids) as a run
// to a row buffer of its own; the runs are merged, earlier runs first among equal keys, at
// most kMergeWidth at a time, reading the keys back from the key rows. While the child
// delivers, every kMergeWidth consecutive runs of one level are merged into one of the next,
// so that open files and their memory stay few however many rows come. Keys that are not
// collected whole (multi-language values) go to the key rows as they come.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/RowSource/SQLRSOneChild.h"
#include "sql/ValueStore/SQLTempFile.h"
#include "sql/ValueStore/SQLVSBuffer.h"
#include "sql/VTNode/SQLSortSpec.h"

class SQLRSSort : public SQLRSOneChild {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    SQLRSNatCursorSpec *createNatSubquery(SQLColumnRef2NatValueExprMap *map) override;
    _qps_query *createQPsubquery(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params, MalId id) override;
    // Takes the child and the list; a key for a column named earlier is dropped.
    SQLRSSort(SQLRowSource *child, SQLSortSpecList *specs, Bool nullsAfterData);
    ~SQLRSSort() override;

    SQLRowSource *SimplifyTree(SQLRSSimplifyInfo *info) override;
    SQLRowSource *OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *conditions) override;
    void OptimizeNode() override { child->OptimizeNode(); }
    void PushHints(SQLHints *hints) override { child->PushHints(hints); }
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override {
        child->GetColumnRefs(level, type, list);
    }
    void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override {
        child->CRefs2ParameterRefs(level, columns, parameters);
    }
    Bool RejectsAllOnNullifiedCols(int level, IntervalList *columns) override {
        return child->RejectsAllOnNullifiedCols(level, columns);
    }
    SQLRowSource *PushFilter(SQLRSSCSearchCond *, SQLRSSCSearchCond **) override;
    SQLRowSource *PullFilter(SQLRSSCSearchCond **) override;
    SQLRowSource *PullNullify(intList **, SQLRSSCSearchCond **) override;
    Bool PushSort(SQLSortSpecList *, SQLTruthValue *) override;
    SQLRowSource *PushGroup(List<SQLRSGroupCol> *, List<SQLRSGroupSpec> *, Bool *) override;
    SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *, Bool *) override;
    Bool RowSetIsPrepared() override { return true; }
    SQLRowSource *CombineJoin(SQLDatabaseInstance **, int *, List<const SQLRSSCSearchCond *> *, Bool *) override;

    // -1, 0 or 1 by the sort rules for one key (NULL placement, ascending order).
    static int CompareKeyValues(const SQLValueStore &a, const SQLValueStore &b, Bool nullsAfterData);
    const SQLSortSpecList *GetSpecs() const { return specs; }
    const SQLVSBuffer *KeyRows() const { return keyRows.get(); }
    const SQLVSBuffer *RestRows() const { return restRows.get(); }
    // The most keys held in memory at once since the last Break, and the key limit.
    std::size_t MostKeysHeld() const { return mostKeys; }
    std::size_t KeyLimit() const { return keyLimit; }

protected:
    SQLRowSource *DoClone(const List<SQLParameter *> *parameters) const override;
    void DoPrepare(SQLRSPrepareContext *context) override;
    const SQLValueStore *DoGetValueStoreAddr(int column) override;
    // The child must deliver every row.
    void DoSetMaxRows(int) override {}
    void DoExec() override;
    int DoFetch() override;
    int DoSkipRows(int) override { return -1; }
    void DoBreak() override;
    void DoLog() override;
    void DoAcceptVisit(SQLVisitor &visitor) override;

private:
    struct Key {
        int column;
        int language;
        bool descending;
        const SQLValueStore *address;
    };
    // What the sort moves: a row number with its first two keys inline when they are NULL or
    // whole numbers (INTEGER, DATE, TIMESTAMP, the intervals), or with the text's sort
    // prefix beside its value store; other keys are kept as value stores beside it and
    // compared by the value store's rules.
    enum KeyKind : uint8_t { NullKey, WholeKey, TextKey, StoredKey };
    static bool inlineKind(uint8_t kind) { return kind == NullKey || kind == WholeKey; }
    struct SortRecord {
        int64_t number[2];
        uint32_t row;  // the record's stores in the chunks
        uint32_t keyId, restId;
        uint8_t kind[2];
        uint8_t type[2];
        // Delivered from the collected keys; otherwise from the key rows. A multi-language
        // key is collected as the text it sorts on, and merged records come from the runs.
        bool keysCollectedWhole;
    };
    // A sorted run in a private file of its own: its records' inline keys, kinds and row ids.
    struct Run {
        std::unique_ptr<SQLTempFile> file;
        std::size_t records;
        int level;  // how many merges made it
    };
    static constexpr std::size_t kChunkRows = 1024;
    static constexpr std::size_t kInlineKeys = 2;
    static constexpr std::size_t kMergeWidth = 128;

    // The key limit and the scratch of the key rows.
    void prepareRecords();
    void load();
    // Collects the keys of the current child row with its rest row id.
    SortRecord &collectKeys(uint32_t restId);
    // -1, 0 or 1: the records' order by all keys, ties left to the caller.
    int compareRecords(const SortRecord &a, const SortRecord &b) const;
    // The order that the first key's inline numbers or text prefixes give alone, which
    // decides most comparisons without a call; 0 when they do not decide.
    int firstKeyOrder(const SortRecord &a, const SortRecord &b) const {
        const uint8_t kind = a.kind[0];
        if (kind != b.kind[0] || (kind != WholeKey && kind != TextKey) || a.number[0] == b.number[0]) return 0;
        return (a.number[0] < b.number[0]) != firstDescending ? -1 : 1;
    }
    void sortRecords();
    // Writes the sorted records as a run and forgets them.
    void writeRun();
    uint32_t writeKeyRow(const SortRecord &record);
    static void append(Run &run, const SortRecord &record);
    // Merges the count runs from first into one in their place.
    void mergeInto(std::size_t first, std::size_t count);
    // Merges runs until at most kMergeWidth are left, then starts the merge that Fetch reads.
    void mergeRuns();
    void startMerge(std::size_t first, std::size_t count);
    // Reads run i's next record into its head, with the keys it is compared on; false at
    // the run's end.
    bool loadHead(std::size_t i);
    // The record at the top of the merge, or null; takeMerged moves the merge on.
    const SortRecord *mergedRecord() const;
    void takeMerged();
    // Orders two heads as the sort does; ties stay with the earlier run.
    bool headAfter(std::size_t a, std::size_t b) const;
    void deliverRecord(const SortRecord &record);
    SQLValueStore &storeFor(std::size_t row, std::size_t key);
    const SQLValueStore &storedKeyOf(const SortRecord &r, std::size_t key) const;
    // The key's value: its store, or scratch filled from the inline number.
    const SQLValueStore &keyOf(const SortRecord &r, std::size_t key, SQLValueStore &scratch) const;
    int compareKey(const SortRecord &a, const SortRecord &b, std::size_t key) const;
    void clearRows();

    SQLSortSpecList *specs;
    Bool nullsAfterData;
    int numCols = 0;
    std::unique_ptr<SQLValueStore[]> output;
    Bool loadPending = false;
    std::vector<Key> keys;
    bool firstDescending = false;
    std::vector<int> restColumns;
    std::vector<const SQLValueStore *> keyAddresses, restAddresses;
    std::unique_ptr<SQLVSBuffer> keyRows, restRows;
    std::vector<std::unique_ptr<SQLValueStore[]>> chunks;  // allocated when a key needs a store
    std::vector<SortRecord> records;
    std::size_t position = 0;
    std::size_t keyLimit = 0;
    std::size_t mostKeys = 0;
    std::vector<Run> runs;
    // A key row written from a record.
    std::unique_ptr<SQLValueStore[]> keyScratch;
    std::vector<const SQLValueStore *> keyRow;
    // The merge: per run its current record and how many it has read, and a heap of the
    // runs that have one.
    std::vector<SortRecord> heads;
    std::vector<std::size_t> headsRead;
    std::vector<std::size_t> heap;
    std::size_t mergeFirst = 0;
    bool merging = false;
};
