// Encodes one row of value stores into the bytes of the row buffer's file.
#pragma once

#include <cstdint>
#include <vector>

#include "sql/ValueStore/SQLVSRowFormat.h"

class SQLValueStore;

class SQLVSRowWriter {
public:
    explicit SQLVSRowWriter(const SQLVSRowFormat::RowLayout &rowLayout) : layout(rowLayout) {}

    // Throws SQLException "22001" when a value of the row (one store per column) is longer
    // than its fixed-size column; does nothing for variable-size rows.
    void CheckFits(const SQLValueStore *const *values) const;
    // Bytes of the row data of a variable-size row.
    uint32_t EncodedSize(const SQLValueStore *values) const;
    // Writes the row data at the start of out (grown when needed); returns its size.
    uint32_t Encode(const SQLValueStore *values, std::vector<unsigned char> &out) const;

private:
    const SQLVSRowFormat::RowLayout &layout;
};
