// A row of a row buffer held in memory, linked into its slot chain and the recency list.
#pragma once

#include <cstdint>

#include "sql/ValueStore/SQLValueStore.h"

class SQLVSCacheRow {
public:
    explicit SQLVSCacheRow(int numCols) : values(new SQLValueStore[numCols]) {}
    SQLVSCacheRow(const SQLVSCacheRow &) = delete;
    SQLVSCacheRow &operator=(const SQLVSCacheRow &) = delete;
    ~SQLVSCacheRow() { delete[] values; }

    Bool dirty = false;   // changed since it was last written
    Bool inFile = false;  // its slot exists in the file
    uint32_t offset = 0;  // the row id
    uint32_t size = 0;    // data bytes of its first slot (variable-size rows)
    SQLValueStore *values;
    SQLVSCacheRow *chainNext = nullptr;
    SQLVSCacheRow *chainPrev = nullptr;
    SQLVSCacheRow *newer = nullptr;
    SQLVSCacheRow *older = nullptr;
};
