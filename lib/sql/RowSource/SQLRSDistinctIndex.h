// The rows a DISTINCT has delivered: kept in a row buffer (which spills to its private
// file) and, as the keys they are found by, in memory under a hash of their values, so that
// each new row costs one probe and never reads the buffer back. Two rows are equal when every column is:
// NULL equals NULL, strings under blank padding, INTEGER and REAL as numbers, arrays element
// by element.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/ValueStore/SQLVSBuffer.h"

class SQLRSDistinctIndex {
public:
    // descriptors: numCols pointers that stay the caller's; cacheRows -1: the configured size.
    SQLRSDistinctIndex(int numCols, const SQLColumnDescriptor *const *descriptors, int cacheRows = -1);

    // True when no equal row was seen before; the row is then remembered.
    bool InsertIfNew(const SQLValueStore *const *row);
    void Empty();
    const SQLVSBuffer &Buffer() const { return *buffer; }

    static uint64_t HashValue(const SQLValueStore &v);
    // The equality of DISTINCT for one column.
    static bool SameValue(const SQLValueStore &a, const SQLValueStore &b);

private:
    struct Slot {
        uint64_t hash;
        uint32_t row;  // index of the row's keys
        bool used;
    };
    static constexpr std::size_t kChunkRows = 256;
    bool sameRow(const SQLValueStore *const *probe, uint32_t row) const;
    const SQLValueStore *keysOf(uint32_t row) const {
        return &chunks[row / kChunkRows][(row % kChunkRows) * static_cast<std::size_t>(numCols)];
    }
    void remember(const SQLValueStore *const *row);
    void grow();

    std::vector<std::unique_ptr<SQLValueStore[]>> chunks;
    uint32_t rowCount = 0;

    int numCols;
    std::unique_ptr<SQLVSBuffer> buffer;
    std::vector<Slot> slots;
    std::size_t used = 0;
};
