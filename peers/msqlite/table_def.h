// A table's dictionary as the client sends it in DD_INFO_TABLE: stored columns, indexes, references.
#pragma once
#include "wire.h"

#include <cstdint>
#include <string>
#include <vector>

namespace msqlite {

struct Column {
    std::string name;   // the column part of the name (after "table.")
    uint16_t size = 0;  // bytes in the row (all elements)
    uint16_t offset = 0;
    uint8_t type = 0;
    uint16_t flags = 0;
    uint8_t dept = 1;
    uint8_t digv = 0, diga = 0;
};

struct Index {
    uint8_t nr = 0, dupl = 0, active = 0;
    std::vector<uint16_t> columns;  // positions in TableDef::columns
};

struct Reference {
    std::string from, to;  // to-references carry only `from` (the referencing table's column)
    uint16_t flag = 0;
};

struct TableDef {
    std::string name;  // lower case, 8 characters
    uint16_t company = 0;
    std::vector<Column> columns;                                          // sorted by offset
    std::vector<std::pair<std::string, std::vector<uint16_t>>> combined;  // name, stored children
    std::vector<Index> indexes;
    std::vector<uint16_t> relations;
    std::vector<Reference> to_refs, from_refs;
    uint16_t ref_mode = 0;
    uint16_t real_len = 0;  // end of the last stored column

    // The primary index (number 1, else the first); null for a table without indexes.
    const Index *primary() const;
    // Packs an index's columns out of a row image (concatenation of each column's bytes).
    std::vector<uint8_t> pack(const Index &index, const std::vector<uint8_t> &row) const;
    // Length of an index's packed key.
    size_t key_length(const Index &index) const;
    // Position of a stored column by its name; -1 when there is none.
    int column_by_name(const std::string &name) const;
    // The stored columns a column name stands for (itself, or a combined column's children).
    std::vector<uint16_t> columns_of(const std::string &name) const;
    // Packs the listed columns out of a row image.
    std::vector<uint8_t> pack_columns(const std::vector<uint16_t> &positions, const std::vector<uint8_t> &row) const;
};

// Reads a DD_INFO_TABLE body (after the session id). Throws ChannelEnd on a cut channel and
// BadRequest when the body contradicts itself (positions out of range, overlapping columns).
TableDef read_table_def(WireIn &in);

// Writes the same body (the test helpers and the catalogue use it).
void write_table_def(WireOut &out, const TableDef &def);

// Folds a table name for storage: lower case; empty when the name is not 1-8 letters, digits or '_'.
std::string storage_name(const std::string &name);

}  // namespace msqlite
