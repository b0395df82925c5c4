// SQLVSBuffer: LRU row cache over a temporary file, with in-place rewrites of rows that
// keep their size and relocation (a forwarding header) of rows that grow.
#include "sql/ValueStore/SQLVSBuffer.h"

#include <cstdio>
#include <cstring>

#include "al_1/assertion.h"
#include "sql/Abort/SQLAbort.h"
#include "sql/Exception/SQLExKelo.h"
#include "sql/Resource/SQLResource.h"

using namespace SQLVSRowFormat;

namespace {
// Keeps rows addressed by their byte offset in a file space, holding up to cacheCapacity of them
// in memory and spilling the rest. Write copies a row into a cache entry and reserves its slot at
// endOffset, while the bytes reach the file only when takeRow evicts the entry or Settle runs.
// Lookups and iteration both go through find, which serves a row from the slot chains or has
// readIn load it. Encoding and decoding share one rowBuffer and one file position, and an eviction
// can itself move endOffset by relocating a grown row.
constexpr int kDefaultCacheRows = 71;

int cacheRowsFor(int requested) {
    // -1 is the one negative value accepted. The result is at least 1, which the modulo over slots
    // and the eviction in takeRow depend on.
    if (requested == -1) return SQLVSBuffer::ConfiguredCacheRows();
    if (requested <= 0) SQL_ABORT("SQLVSBuffer: invalid cache size %d", requested);
    return requested;
}
}  // namespace

void SQLVSBuffer::CopyValue(SQLValueStore &target, const SQLValueStore *source) {
    if (source->IsNull() && target.type == JSQL_ARRAY) target.SetInteger(0);
    target.Copy(source);
}

int SQLVSBuffer::ConfiguredCacheRows() {
    const int configured = SQLResource::kelo_sql_cacherows();
    return configured >= 2 ? configured : kDefaultCacheRows;
}

// Members are set up in declaration order, so numCols reads the size before the vector is moved,
// and layout is built from columns, not from the emptied parameter.
SQLVSBuffer::SQLVSBuffer(std::vector<const SQLColumnDescriptor *> descriptors, int cacheRows)
    : numCols(static_cast<int>(descriptors.size())),
      columns(std::move(descriptors)),
      layout(columns),
      writer(layout),
      reader(layout),
      rowSize(layout.FixedRowSize()),
      cacheCapacity(cacheRowsFor(cacheRows)) {
    slots.assign(static_cast<std::size_t>(cacheCapacity), nullptr);
}

namespace {
std::vector<const SQLColumnDescriptor *> columnList(int numCols, SQLColumnDescriptor **columns) {
    if (numCols < 0 || (numCols > 0 && columns == nullptr)) SQL_ABORT("SQLVSBuffer: invalid columns (%d)", numCols);
    return std::vector<const SQLColumnDescriptor *>(columns, columns + numCols);
}
}  // namespace

SQLVSBuffer::SQLVSBuffer(int count, SQLColumnDescriptor **columnPointers, int cacheRows)
    : SQLVSBuffer(columnList(count, columnPointers), cacheRows) {
    // Reached only when the delegated constructor has finished: if it throws, the array has not
    // been taken over.
    columnArray.reset(columnPointers);
}

SQLVSBuffer::~SQLVSBuffer() { Empty(); }

void SQLVSBuffer::Empty() {
    while (leastRecent) {
        SQLVSCacheRow *row = leastRecent;
        unlink(row);
        delete row;
    }
    tempFile.reset();
    rowBuffer.clear();
    rowBuffer.shrink_to_fit();
    if (!layout.Fixed()) rowSize = 0;
    endOffset = 0;
    iterOffset = 0;
}

void SQLVSBuffer::Settle() {
    while (leastRecent) {
        SQLVSCacheRow *row = leastRecent;
        // A failing write throws before the row is unlinked, so this row and the newer ones stay
        // cached.
        if (row->dirty) writeOut(row);
        unlink(row);
        delete row;
    }
    rowBuffer.clear();
    rowBuffer.shrink_to_fit();
    if (tempFile) tempFile->Settle();
}

// File offsets are 32-bit; a buffer that would pass 4 GiB is refused as a file error.
uint32_t SQLVSBuffer::advance(uint32_t offset, uint64_t by) const {
    // The sum is taken in 64 bits and cannot wrap: 4294967290 plus 12 gives 4294967302 and throws.
    const uint64_t next = offset + by;
    if (next > UINT32_MAX) throw SQLExFileIOError();
    return static_cast<uint32_t>(next);
}

// Offsets that agree modulo the capacity share a chain: with 71 slots, 0, 71 and 142 hang off slot
// 0. Recency is left alone; find updates it.
SQLVSCacheRow *SQLVSBuffer::cached(uint32_t offset) const {
    for (SQLVSCacheRow *row = slots[offset % static_cast<uint32_t>(cacheCapacity)]; row; row = row->chainNext)
        if (row->offset == offset) return row;
    return nullptr;
}

void SQLVSBuffer::link(SQLVSCacheRow *row) {
    SQLVSCacheRow *&head = slots[row->offset % static_cast<uint32_t>(cacheCapacity)];
    row->chainPrev = nullptr;
    row->chainNext = head;
    if (head) head->chainPrev = row;
    head = row;
    row->older = mostRecent;
    row->newer = nullptr;
    if (mostRecent)
        mostRecent->newer = row;
    else
        leastRecent = row;
    mostRecent = row;
    ++cachedCount;
    AL_CHECK(cachedCount <= cacheCapacity);  // takeRow evicts before the cache overflows
}

// Must run while row->offset is still the one the row was linked under, or the wrong chain head
// would be replaced.
void SQLVSBuffer::unlink(SQLVSCacheRow *row) {
    if (row->chainPrev)
        row->chainPrev->chainNext = row->chainNext;
    else
        slots[row->offset % static_cast<uint32_t>(cacheCapacity)] = row->chainNext;
    if (row->chainNext) row->chainNext->chainPrev = row->chainPrev;
    if (row->newer)
        row->newer->older = row->older;
    else
        mostRecent = row->older;
    if (row->older)
        row->older->newer = row->newer;
    else
        leastRecent = row->newer;
    row->chainNext = row->chainPrev = row->newer = row->older = nullptr;
    --cachedCount;
}

// A fresh row while the cache has room, else the least recently used one, written out first.
SQLVSCacheRow *SQLVSBuffer::takeRow() {
    if (cachedCount < cacheCapacity) return new SQLVSCacheRow(numCols);
    SQLVSCacheRow *row = leastRecent;
    // Written before unlinking: if this throws, the row stays cached and dirty.
    if (row->dirty) writeOut(row);
    unlink(row);
    // From here until link the caller owns the row and must delete it on failure. Its stores still
    // hold the evicted values.
    return row;
}

SQLVSBufferId SQLVSBuffer::Write(const SQLValueStore *const *values) {
    // Refused here, not when the row is evicted: a later Write must not fail for this one.
    writer.CheckFits(values);
    SQLVSCacheRow *row = takeRow();
    try {
        for (int c = 0; c < numCols; ++c) CopyValue(row->values[c], values[c]);
        const uint32_t size = layout.Fixed() ? rowSize : writer.EncodedSize(row->values);
        // Only the space is reserved here: 20 data bytes at 100 move the end to 132. endOffset
        // must be read after takeRow, whose eviction may have appended a relocated copy.
        const uint32_t next = advance(endOffset, layout.Fixed() ? rowSize : uint64_t{size} + kHeaderSize);
        row->offset = endOffset;
        row->size = size;
        row->dirty = true;
        row->inFile = false;
        endOffset = next;
    } catch (...) {
        delete row;
        throw;
    }
    link(row);
    return SQLVSBufferId(row->offset);
}

// header: the slot header at offset when the caller has just read it (the file stands after it).
SQLVSCacheRow *SQLVSBuffer::find(uint32_t offset, const SlotHeader *header) {
    if (SQLVSCacheRow *row = cached(offset)) {
        if (row != mostRecent) {
            unlink(row);
            link(row);
        }
        return row;
    }
    if (offset >= endOffset) SQL_ABORT("SQLVSBuffer: no row at offset %u", offset);
    SQLVSCacheRow *row = takeRow();
    row->offset = offset;
    try {
        readIn(row, header);
    } catch (...) {
        delete row;
        throw;
    }
    link(row);
    return row;
}

const SQLValueStore *SQLVSBuffer::GetForRead(SQLVSBufferId id) { return find(id.GetOffset())->values; }

SQLValueStore *SQLVSBuffer::GetForUpdate(SQLVSBufferId id) {
    SQLVSCacheRow *row = find(id.GetOffset());
    row->dirty = true;
    return row->values;
}

void SQLVSBuffer::seek(uint32_t offset) { tempFile->Seek(static_cast<long>(offset), SEEK_SET); }

// A header that does not describe a slot inside the file space is a file error.
SlotHeader SQLVSBuffer::readHeader(uint32_t offset) {
    if (!tempFile) throw SQLExFileIOError();
    SlotHeader header;
    seek(offset);
    tempFile->Read(&header, sizeof header);
    const bool inside = uint64_t{offset} + kHeaderSize + header.size <= endOffset;
    const bool known = header.state == kStateRow || header.state == kStateRelocatedCopy ||
                       (header.state == kStateMoved && uint64_t{header.movedTo} + kHeaderSize <= endOffset);
    if (!inside || !known) throw SQLExFileIOError();
    return header;
}

void SQLVSBuffer::writeSlot(uint32_t offset, const SlotHeader &header, const unsigned char *data, uint32_t count) {
    seek(offset);
    tempFile->Write(&header, sizeof header);
    tempFile->Write(data, count);
}

void SQLVSBuffer::readIn(SQLVSCacheRow *row, const SlotHeader *known) {
    if (!tempFile) throw SQLExFileIOError();
    if (layout.Fixed()) {
        rowBuffer.resize(rowSize);
        seek(row->offset);
        tempFile->Read(rowBuffer.data(), rowSize);
        reader.Decode(rowBuffer.data(), rowSize, row->values);
    } else {
        SlotHeader header = known ? *known : readHeader(row->offset);
        // The size of the first slot is kept even for a moved row, as nextRow steps over that slot
        // to reach the next.
        row->size = header.size;
        // A relocated copy is not reachable by its own offset, so that state is an error here. The
        // seek for a plain row matters because takeRow may have evicted a row, and moved the file
        // position, after the header was read.
        if (header.state == kStateMoved)
            header = readHeader(header.movedTo);
        else if (header.state != kStateRow)
            throw SQLExFileIOError();
        else
            seek(row->offset + kHeaderSize);  // free when the stream already stands there
        if (rowBuffer.size() < header.size) rowBuffer.resize(header.size);
        tempFile->Read(rowBuffer.data(), header.size);
        rowSize = static_cast<uint32_t>(rowBuffer.size());
        reader.Decode(rowBuffer.data(), header.size, row->values);
    }
    row->inFile = true;
    row->dirty = false;
}

void SQLVSBuffer::writeOut(SQLVSCacheRow *row) {
    if (!tempFile) tempFile = std::make_unique<SQLTempFile>();
    const uint32_t current = writer.Encode(row->values, rowBuffer);
    if (layout.Fixed()) {
        seek(row->offset);
        tempFile->Write(rowBuffer.data(), rowSize);
    } else {
        rowSize = static_cast<uint32_t>(rowBuffer.size());
        uint32_t target = row->offset;
        // A row never written has no header to read; its slot has the size Write reserved.
        SlotHeader header{row->size, kStateRow, 0};
        if (row->inFile) {
            const SlotHeader first = readHeader(row->offset);
            if (first.state == kStateMoved) {
                target = first.movedTo;
                header = readHeader(target);
            }
        }
        // Data that outgrew its slot goes to the end: a 20-byte row at 0 growing to 30 with
        // endOffset 32 is copied to 32, the end becomes 74, and slot 0 keeps size 20 with movedTo
        // 32. A copy that grows again is left behind and skipped by iteration.
        if (current > header.size) {
            const uint32_t moved = endOffset;
            // Computed before the slot is touched, so running out of offsets leaves the file's row
            // as it was.
            const uint32_t next = advance(endOffset, uint64_t{current} + kHeaderSize);
            writeSlot(moved, SlotHeader{current, kStateRelocatedCopy, 0}, rowBuffer.data(), current);
            const SlotHeader forward{row->size, kStateMoved, moved};
            seek(row->offset);
            tempFile->Write(&forward, sizeof forward);
            endOffset = next;
        } else {
            // The slot keeps its size; the bytes after the current data are left as they were.
            if (rowBuffer.size() < header.size) rowBuffer.resize(header.size);
            // The full slot size is written back although the data may be shorter, because
            // iteration finds the next slot by it; Decode ignores the tail.
            writeSlot(target, SlotHeader{header.size, header.state, 0}, rowBuffer.data(), header.size);
        }
    }
    row->inFile = true;
    row->dirty = false;
}

SQLVSCacheRow *SQLVSBuffer::nextRow() {
    while (iterOffset < endOffset) {
        // The cache is asked first: a row not yet evicted may have no header in the file.
        SQLVSCacheRow *row = cached(iterOffset);
        SlotHeader header;
        bool haveHeader = false;
        if (!row && !layout.Fixed()) {
            header = readHeader(iterOffset);
            // The row of a copy is returned at its original offset, so returning it here too would
            // yield it twice.
            if (header.state == kStateRelocatedCopy) {
                iterOffset = advance(iterOffset, uint64_t{header.size} + kHeaderSize);
                continue;
            }
            haveHeader = true;
        }
        row = find(iterOffset, haveHeader ? &header : nullptr);
        iterOffset = advance(iterOffset, layout.Fixed() ? rowSize : uint64_t{row->size} + kHeaderSize);
        return row;
    }
    return nullptr;
}

const SQLValueStore *SQLVSBuffer::NextRowForRead() {
    SQLVSCacheRow *row = nextRow();
    return row ? row->values : nullptr;
}

SQLValueStore *SQLVSBuffer::NextRowForUpdate() {
    SQLVSCacheRow *row = nextRow();
    if (!row) return nullptr;
    row->dirty = true;
    return row->values;
}
