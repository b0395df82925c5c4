// Rows of value stores with a fixed number of columns. The most recently used rows stay
// in memory; the others are written to a private temporary file and read back on demand.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/ValueStore/SQLTempFile.h"
#include "sql/ValueStore/SQLVSBufferId.h"
#include "sql/ValueStore/SQLVSCacheRow.h"
#include "sql/ValueStore/SQLVSRowFormat.h"
#include "sql/ValueStore/SQLVSRowReader.h"
#include "sql/ValueStore/SQLVSRowWriter.h"

class SQLColumnDescriptor;

class SQLVSBuffer {
public:
    // cacheRows -1: the resource kelo_sql_cacherows when it is 2 or more, else 71.
    SQLVSBuffer(std::vector<const SQLColumnDescriptor *> columns, int cacheRows = -1);
    // The row sources' form: numCols descriptor pointers in an array made with new[], which
    // the buffer takes over and frees when it goes (the descriptors stay the caller's).
    SQLVSBuffer(int numCols, SQLColumnDescriptor **columns, int cacheRows);
    SQLVSBuffer(const SQLVSBuffer &) = delete;
    SQLVSBuffer &operator=(const SQLVSBuffer &) = delete;
    ~SQLVSBuffer();

    // The cache size that -1 stands for.
    static int ConfiguredCacheRows();
    // Copies source into a store that may hold another row's value of the same column: a
    // copy of a NULL keeps the target's type, so an array there goes first.
    static void CopyValue(SQLValueStore &target, const SQLValueStore *source);

    // Stores a copy of the row (numCols values).
    SQLVSBufferId Write(const SQLValueStore *const *values);
    // Refuses (22001) a row that Write would refuse for its fixed-size columns.
    void CheckFits(const SQLValueStore *const *values) const { writer.CheckFits(values); }
    // The returned stores stay valid until the next call that may bring another row in.
    const SQLValueStore *GetForRead(SQLVSBufferId id);
    SQLValueStore *GetForUpdate(SQLVSBufferId id);
    void Release(SQLVSBufferId) {}

    void Iterate() { iterOffset = 0; }
    const SQLValueStore *NextRowForRead();
    SQLValueStore *NextRowForUpdate();
    void ReleaseCurrentRow() {}

    // Drops every row and the file; the buffer can be filled again.
    void Empty();
    // Writes the cached rows out and frees the cache and the file's buffers, for a buffer
    // that waits a long time before it is read; rows come back on demand as ever.
    void Settle();

    int NumCols() const { return numCols; }
    int CacheCapacity() const { return cacheCapacity; }
    int CachedCount() const { return cachedCount; }
    Bool FixedRowSize() const { return layout.Fixed(); }
    uint32_t RowSize() const { return rowSize; }
    const SQLTempFile *TempFile() const { return tempFile.get(); }

private:
    SQLVSCacheRow *find(uint32_t offset, const SQLVSRowFormat::SlotHeader *header = nullptr);
    SQLVSCacheRow *cached(uint32_t offset) const;
    SQLVSCacheRow *takeRow();
    void link(SQLVSCacheRow *row);
    void unlink(SQLVSCacheRow *row);
    void writeOut(SQLVSCacheRow *row);
    void readIn(SQLVSCacheRow *row, const SQLVSRowFormat::SlotHeader *header);
    SQLVSRowFormat::SlotHeader readHeader(uint32_t offset);
    void writeSlot(uint32_t offset, const SQLVSRowFormat::SlotHeader &header, const unsigned char *data,
                   uint32_t count);
    void seek(uint32_t offset);
    SQLVSCacheRow *nextRow();
    uint32_t advance(uint32_t offset, uint64_t by) const;

    int numCols;
    std::vector<const SQLColumnDescriptor *> columns;
    SQLVSRowFormat::RowLayout layout;
    SQLVSRowWriter writer;
    SQLVSRowReader reader;
    std::vector<unsigned char> rowBuffer;
    uint32_t rowSize = 0;
    uint32_t endOffset = 0;
    uint32_t iterOffset = 0;
    std::vector<SQLVSCacheRow *> slots;
    SQLVSCacheRow *mostRecent = nullptr;
    SQLVSCacheRow *leastRecent = nullptr;
    int cachedCount = 0;
    int cacheCapacity;
    std::unique_ptr<SQLTempFile> tempFile;
    std::unique_ptr<SQLColumnDescriptor *[]> columnArray;
};
