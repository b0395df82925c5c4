// Delivers its child's rows in the order of its sort specifications. The rows are collected
// in memory, their keys first, with a record per row that carries the first two keys inline
// when they are NULL or whole numbers, and a prefix of their collation weights for texts, so
// that most comparisons are of two numbers; they are sorted stably, so that equal keys keep
// their input order. At most the key limit (SQLRSKeyLimit) of rows is held at once: beyond it
// each full batch is sorted and written in that order, records and row bytes together, as a
// run to a private file of its own; the runs are merged, earlier runs first among equal keys,
// at most kMergeWidth at a time, each read forward once. While the child delivers, every
// kMergeWidth consecutive runs of one level are merged into one of the next, so that open
// files and their memory stay few however many rows come.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/RowSource/SQLRSOneChild.h"
#include "sql/ValueStore/SQLTempFile.h"
#include "sql/ValueStore/SQLVSRowFormat.h"
#include "sql/ValueStore/SQLVSRowReader.h"
#include "sql/ValueStore/SQLVSRowWriter.h"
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
    // The child columns that are no key, in column order.
    const std::vector<int> &RestColumns() const { return restColumns; }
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
    };
    // A record of one row: the first two keys inline when they are NULL or whole numbers
    // (INTEGER, DATE, TIMESTAMP, the intervals) or texts (the sort prefix); other keys are
    // compared on the row's stores by the value store's rules.
    enum KeyKind : uint8_t { NullKey, WholeKey, TextKey, StoredKey };
    struct SortRecord {
        int64_t number[2];
        uint32_t row;  // the row's stores in the chunks
        uint8_t kind[2];
    };
    // The encoding of the keys or of the rest columns, as the row buffers encode rows.
    struct RowCodec {
        explicit RowCodec(const std::vector<const SQLColumnDescriptor *> &columns)
            : layout(columns), writer(layout), reader(layout) {}
        RowCodec(const RowCodec &) = delete;
        RowCodec &operator=(const RowCodec &) = delete;
        SQLVSRowFormat::RowLayout layout;
        SQLVSRowWriter writer;
        SQLVSRowReader reader;
    };
    // A sorted run in a private file of its own: per row its record's inline keys and kinds,
    // the sizes of its encoded keys and rest columns, and those bytes.
    struct Run {
        std::unique_ptr<SQLTempFile> file;
        std::size_t records;
        int level;  // how many merges made it
    };
    // A run's current row in the merge: its record (row: the head's stores), the row's bytes
    // as the run holds them and how many rows of the run it has read.
    struct Head {
        SortRecord record;
        uint32_t keyBytes, restBytes;
        std::vector<unsigned char> bytes;
        std::size_t read;
    };
    static constexpr std::size_t kChunkRows = 1024;
    static constexpr std::size_t kInlineKeys = 2;
    static constexpr std::size_t kMergeWidth = 128;

    // The row limit and the codecs.
    void prepareRecords();
    void load();
    // Stores the current child row with its record.
    void collectRow();
    // -1, 0 or 1: the records' order by all keys, ties left to the caller.
    int compareRecords(const SortRecord &a, const SortRecord &b) const;
    // The order that the first key's inline numbers or text prefixes give alone, which
    // decides most comparisons without a call; 0 when they do not decide.
    int firstKeyOrder(const SortRecord &a, const SortRecord &b) const {
        const uint8_t kind = a.kind[0];
        if (kind != b.kind[0] || (kind != WholeKey && kind != TextKey) || a.number[0] == b.number[0]) return 0;
        return (a.number[0] < b.number[0]) != firstDescending ? -1 : 1;
    }
    int compareKey(const SortRecord &a, const SortRecord &b, std::size_t key) const;
    int compareStored(const SQLValueStore &a, const SQLValueStore &b, int language) const;
    void sortRecords();
    // Writes the sorted records with their rows as a run and forgets them.
    void writeRun();
    // Asks the processor for the stores (or, with texts, the texts) of the row of a record.
    void prefetchRow(std::size_t record, bool texts) const;
    static void append(Run &run, const SortRecord &record, const unsigned char *keys, uint32_t keyBytes,
                       const unsigned char *rest, uint32_t restBytes);
    // Merges the count runs from first into one in their place.
    void mergeInto(std::size_t first, std::size_t count);
    // Merges runs until at most kMergeWidth are left, then starts the merge that Fetch reads.
    void mergeRuns();
    void startMerge(std::size_t first, std::size_t count);
    // Reads run i's next row into its head, its keys decoded; false at the run's end.
    bool loadHead(std::size_t i);
    // The head at the top of the merge, or null; takeMerged moves the merge on.
    Head *mergedHead();
    void takeMerged();
    // Orders two heads as the sort does; ties stay with the earlier run.
    bool headAfter(std::size_t a, std::size_t b) const;
    void deliverRow(const SQLValueStore *row);
    // The stores of chunk row i: the keys in specification order, then the rest columns.
    SQLValueStore *rowStores(std::size_t row);
    const SQLValueStore *rowOf(const SortRecord &r) const {
        return &chunks[r.row / kChunkRows][(r.row % kChunkRows) * rowWidth];
    }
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
    std::unique_ptr<RowCodec> keyCodec, restCodec;
    std::vector<unsigned char> keyBytes, restBytes;  // a row encoded for its run
    std::size_t rowWidth = 1;                        // stores per chunk row
    std::vector<std::unique_ptr<SQLValueStore[]>> chunks;
    std::vector<SortRecord> records;
    std::size_t position = 0;
    std::size_t keyLimit = 0;
    std::size_t mostKeys = 0;
    std::vector<Run> runs;
    // The merge: per run its head, and a heap of the runs that have one.
    std::vector<Head> heads;
    std::vector<std::size_t> heap;
    std::size_t mergeFirst = 0;
    bool merging = false;
};
