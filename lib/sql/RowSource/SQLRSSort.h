// Delivers its child's rows in the order of its sort specifications. The rows go into two
// row buffers (key columns and the others), which spill to private files; the keys are
// also collected in memory with the row ids and sorted stably, so that equal keys keep
// their input order; whole-number keys travel inline, without a value store. At most the
// key limit (SQLRSKeyLimit) is held in memory: beyond it each full batch is sorted and
// written as a run (keys and row ids) to a row buffer of its own, and the runs are merged,
// earlier runs first among equal keys, at most kMergeWidth at a time. While the child
// delivers, every kMergeWidth consecutive runs of one level are merged into one of the
// next, so that open files and their memory stay few however many rows come.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/RowSource/SQLRSOneChild.h"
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
    // whole numbers (INTEGER, DATE, TIMESTAMP, the intervals); other keys are kept as value
    // stores beside it and compared by the value store's rules.
    enum KeyKind : uint8_t { NullKey, WholeKey, StoredKey };
    struct SortRecord {
        int64_t number[2];
        uint32_t row;  // the record's stores in the chunks
        uint32_t keyId, restId;
        uint8_t kind[2];
        uint8_t type[2];
        // A multi-language key is collected as the text it sorts on: the row then comes
        // back from the key rows; otherwise the collected keys are the key values.
        bool keysCollectedWhole;
    };
    static constexpr std::size_t kChunkRows = 1024;
    static constexpr std::size_t kInlineKeys = 2;
    static constexpr std::size_t kMergeWidth = 128;
    static constexpr int kRunCacheRows = 4;

    void prepareRuns();
    void load();
    // Collects the keys of the current child row with its row ids.
    void collectKeys(uint32_t keyId, uint32_t restId);
    void sortRecords();
    // Writes the sorted records as a run and forgets them.
    void writeRun();
    std::unique_ptr<SQLVSBuffer> newRun() const;
    // Merges the count runs from first into one in their place.
    void mergeInto(std::size_t first, std::size_t count);
    // Merges runs until at most kMergeWidth are left, then starts the merge that Fetch reads.
    void mergeRuns();
    void startMerge(std::size_t first, std::size_t count);
    // The run row at the top of the merge, or null; takeMerged moves the merge on.
    const SQLValueStore *mergedRow() const;
    void takeMerged();
    // Orders two run rows as the sort does; ties stay with the earlier run.
    bool runRowAfter(std::size_t a, std::size_t b) const;
    void deliverRecord(const SortRecord &record);
    void deliverRunRow(const SQLValueStore *row);
    void deliverRest(bool keysWhole, uint32_t keyId, uint32_t restId);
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
    std::vector<int> restColumns;
    std::vector<const SQLValueStore *> keyAddresses, restAddresses;
    std::unique_ptr<SQLVSBuffer> keyRows, restRows;
    std::vector<std::unique_ptr<SQLValueStore[]>> chunks;  // allocated when a key needs a store
    std::vector<SortRecord> records;
    std::size_t position = 0;
    std::size_t keyLimit = 0;
    std::size_t mostKeys = 0;
    // The runs: keys as compared, then key row id, rest row id and whether the keys are whole.
    std::vector<std::unique_ptr<SQLColumnDescriptor>> runDescriptors;
    std::vector<const SQLColumnDescriptor *> runColumns;
    std::vector<std::unique_ptr<SQLVSBuffer>> runs;
    std::vector<int> runLevels;  // per run: how many merges made it
    std::unique_ptr<SQLValueStore[]> runScratch;
    std::vector<const SQLValueStore *> runRow;
    // The merge: per run its current row, and a heap of the runs that have one.
    std::vector<const SQLValueStore *> heads;
    std::vector<std::size_t> heap;
    std::size_t mergeFirst = 0;
    bool merging = false;
};
