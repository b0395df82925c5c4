// Turns the rows of a driver's result-set answer into a statement's output value stores,
// decoding straight from the copied answer (no objects per row).
#pragma once

#include <vector>

#include "sql/NetWork/SQLTokenString.h"
#include "sql/Templates/Instances/DynamicArray.h"
#include "sql/Type/SQLColumnDescriptor.h"

class SQLValueStore;

class SQLNetWorkRowSetRowExtractor {
public:
    // stores: n output stores owned by the caller; array columns get their dimension here.
    SQLNetWorkRowSetRowExtractor(int n, SQLValueStore **stores, const DynamicArray<SQLColumnDescriptor *> &descriptors);
    SQLNetWorkRowSetRowExtractor(const SQLNetWorkRowSetRowExtractor &) = delete;
    SQLNetWorkRowSetRowExtractor &operator=(const SQLNetWorkRowSetRowExtractor &) = delete;

    // Takes a copy of a result-set answer (from its kind token); rows not yet delivered from
    // the previous one are dropped. A row count below 1 raises QP511.
    void DefineRowSet(const SQLTokenString &answer);
    void EmptyRowSet();
    // Places the next row in the output stores; false when the row set is used up. A row
    // that does not fit the columns (short null map, wrong item, rows missing) empties the
    // row set and raises QP511.
    Bool Fetch();
    // Skips up to n rows of the row set; the number skipped.
    int SkipRows(int n);
    int RowsLeft() const { return rows - delivered; }

private:
    void readRow();

    // What a row's decoding needs of a column's descriptor, read for every row.
    struct Column {
        SQLType type;
        int depth;
    };

    int n;
    SQLValueStore **stores;
    std::vector<Column> columns;
    SQLTokenString rowSet;
    int rows = 0;
    int delivered = 0;
};
