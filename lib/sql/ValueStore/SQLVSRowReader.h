// Decodes one row of the row buffer's file into value stores; inconsistent data raises
// SQLExFileIOError.
#pragma once

#include <cstdint>

#include "sql/ValueStore/SQLVSRowFormat.h"

class SQLValueStore;

class SQLVSRowReader {
public:
    explicit SQLVSRowReader(const SQLVSRowFormat::RowLayout &rowLayout) : layout(rowLayout) {}

    void Decode(const unsigned char *bytes, uint32_t size, SQLValueStore *values) const;

private:
    const SQLVSRowFormat::RowLayout &layout;
};
