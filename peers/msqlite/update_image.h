// The update rows of one table in an EXE_UPDATE body: the reduced-row set image, decoded
// against the table's dictionary into records of sequence number, action, flags and row image.
#pragma once
#include "table_def.h"

#include <cstdint>
#include <vector>

namespace msqlite {

struct UpdateRecord {
    uint32_t seq = 0, action = 0, flags = 0;
    std::vector<uint8_t> row;  // real_len bytes
};

// One column of the set as it travels: set type (1-9), element length, element count, row offset.
struct SetColumn {
    uint8_t type;
    uint16_t length, count;
    uint16_t row_offset;  // where the value lands in the table row; unused for the three header fields
};

// The set's columns for a table: three 4-byte header fields, then the stored columns in row order.
std::vector<SetColumn> update_set_columns(const TableDef &def);

// Decodes a set's byte space (`count` rows) into records. Throws BadRequest on any inconsistency.
std::vector<UpdateRecord> decode_update_rows(const TableDef &def, const std::vector<uint8_t> &space, uint32_t count);

// Encodes records as a set's byte space (each row written whole; the test helpers use it).
std::vector<uint8_t> encode_update_rows(const TableDef &def, const std::vector<UpdateRecord> &records);

}  // namespace msqlite
