// The rows a DISTINCT has delivered, as the keys they are found by: in memory under a hash
// of their values, so that each new row costs one probe. Two rows are equal when every
// column is IsIdentical: NULL equals NULL, strings under blank padding, INTEGER and REAL as
// numbers, arrays element by element.
//
// Memory is bounded: the index holds at most SQLRSKeyLimit keys. Once it is full, a row it
// does not know is put aside in one of kPartitions partitions chosen by its hash, with its
// arrival number. After the last row the partitions are taken one by one (a partition that
// holds more different rows than the limit is split again on further hash bits) and their
// first appearances come back in arrival order, after every row the index answered as new.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/ValueStore/SQLVSBuffer.h"

class SQLRSDistinctIndex {
public:
    static constexpr int kPartitions = 16;

    // descriptors: numCols pointers that stay the caller's.
    SQLRSDistinctIndex(int numCols, const SQLColumnDescriptor *const *descriptors);
    ~SQLRSDistinctIndex();

    // True when the row is the first of its kind and known to be so now: the caller delivers
    // it. False for a duplicate and for a row put aside.
    bool Offer(const SQLValueStore *const *row);
    // After the last Offer: copies the next put-aside row that is the first of its kind into
    // out (numCols stores); false when there is none left.
    bool NextPutAside(SQLValueStore *out);
    // Drops every key and every partition with its file; allocates nothing.
    void Empty();

    // The most keys held in memory at once since the last Empty.
    std::size_t MostKeysHeld() const { return mostKeys; }

    static uint64_t HashValue(const SQLValueStore &v);
    // The hash of a row: its values' hashes mixed and finished so that every bit depends on
    // every value (the index takes low bits, the partitions high ones).
    static uint64_t HashRow(const SQLValueStore *const *row, int numCols);
    // What a key of these columns takes in memory (its stores, their texts, its slot): the
    // width SQLRSKeyLimit counts keys by.
    static std::size_t KeyWidth(const std::vector<const SQLColumnDescriptor *> &columns, int numCols);
    // The equality of DISTINCT for one column.
    static bool SameValue(const SQLValueStore &a, const SQLValueStore &b);

    class KeySet;
    class Merge;

private:
    // Writes the first appearances among the rows of part (values and arrival number, split
    // further at depth + 1) into a buffer in arrival order.
    std::unique_ptr<SQLVSBuffer> resolve(SQLVSBuffer &part, int depth);
    std::unique_ptr<SQLVSBuffer> newPartBuffer() const;
    static int partitionOf(uint64_t hash, int depth);

    int numCols;
    std::vector<const SQLColumnDescriptor *> columns;  // the row's columns, then the arrival number
    SQLColumnDescriptor arrivalColumn;
    std::size_t limit;
    std::unique_ptr<KeySet> keys;
    std::vector<std::unique_ptr<SQLVSBuffer>> parts;
    std::vector<const SQLValueStore *> withArrival;
    SQLValueStore arrival;
    int64_t arrivals = 0;
    std::unique_ptr<Merge> resolved;
    std::vector<std::unique_ptr<SQLVSBuffer>> resolvedParts;
    std::size_t mostKeys = 0;
};
