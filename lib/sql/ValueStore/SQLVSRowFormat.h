// Byte layout of the rows of a row buffer's temporary file. The file is read back only
// by the process that wrote it.
//
// Variable-size rows: each slot is a header followed by the row data.
//   header: size (4 bytes: row data that follows), state (4 bytes), movedTo (4 bytes),
//   written in the machine's own byte order.
//   state 1: the row itself; 2: a relocated copy (skipped when iterating);
//   3: the row lives at movedTo now.
// Fixed-size rows: no header; the row with id n starts at byte n and has rowSize bytes.
//
// Row data: a null bitmap with one bit per element (element e of the row at bit e % 8 of
// byte e / 8, least significant bit first), then each non-null element in column order:
//   INTEGER, DATE, INTERVAL_DAYS: 4 bytes, most significant first
//   REAL: 8-byte IEEE double, most significant byte first
//   TIMESTAMP, INTERVAL_SECONDS: 8 bytes, machine order
//   STRING, RAW: variable: 4-byte length and the bytes; fixed: the declared length, blank padded
//   (a RAW column makes the row variable-size: RAW values are compared unpadded)
//   ML_STRING: the 5 language bytes, then as STRING
// In fixed-size rows a null element keeps its space.
// A multi-language column of depth 1 (one data language) has one more bit, after all
// element bits: set when its value is an array of one element rather than a single value.
#pragma once

#include <cstdint>
#include <vector>

#include "sql/include/SQLBasicTypes.h"

class SQLColumnDescriptor;

namespace SQLVSRowFormat {

constexpr uint32_t kHeaderSize = 12;
constexpr uint32_t kStateRow = 1;
constexpr uint32_t kStateRelocatedCopy = 2;
constexpr uint32_t kStateMoved = 3;
constexpr uint32_t kUnknownLength = 0xFFFFFFFF;
constexpr unsigned kLanguageBytes = 5;

struct SlotHeader {
    uint32_t size;
    uint32_t state;
    uint32_t movedTo;
};
static_assert(sizeof(SlotHeader) == kHeaderSize);

struct ColumnLayout {
    SQLType type;
    uint32_t declaredLength;
    int depth;
    unsigned firstElement;  // bit of its first element in the null bitmap
    unsigned elementSize;   // bytes of one element in fixed-size rows
    unsigned shapeBit;      // multi-language column of depth 1: its array-shape bit, else kNoShapeBit
};

constexpr unsigned kNoShapeBit = 0xFFFFFFFF;

// The columns of a buffer and what follows from them: the row mode and the fixed row size.
class RowLayout {
public:
    explicit RowLayout(const std::vector<const SQLColumnDescriptor *> &columns);

    const std::vector<ColumnLayout> &Columns() const { return columns; }
    bool Fixed() const { return fixed; }
    unsigned BitmapBytes() const { return bitmapBytes; }
    uint32_t FixedRowSize() const { return rowSize; }

private:
    std::vector<ColumnLayout> columns;
    bool fixed = true;
    unsigned bitmapBytes = 0;
    uint32_t rowSize = 0;
};

}  // namespace SQLVSRowFormat
