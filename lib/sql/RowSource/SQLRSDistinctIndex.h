// The rows a DISTINCT has delivered: kept in a row buffer (which spills to its private
// file) and found again through a hash of their values, so that each new row costs one
// probe instead of a search through the buffer. Two rows are equal when every column is:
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
        SQLVSBufferId id;
        bool used;
    };
    bool sameRow(const SQLValueStore *const *probe, SQLVSBufferId id);
    void grow();

    int numCols;
    std::unique_ptr<SQLVSBuffer> buffer;
    std::vector<Slot> slots;
    std::size_t used = 0;
};
