// Update rows as reduced rows of the table's set columns (and, for the tests, their encoding).
#include "update_image.h"

#include "reduced_rows.h"

#include <algorithm>

namespace msqlite {

namespace {

// The dictionary type decides, and for types 6, 14, 18 and 15 the element length and depth do too.
// A type 6 column of size 12, dept 1 and no 0x200 flag gives 7; with size 36 and dept 3 its
// elements are still 12 long, but it gives 6. A dept of 0 counts as 1, which keeps the division
// defined.
uint8_t set_type_of(const Column &c) {
    uint16_t element = uint16_t(c.size / (c.dept ? c.dept : 1));
    switch (c.type) {
        case 1:
        case 11:
            return 1;
        case 2:
            return 2;
        case 3:
        case 7:
        case 8:
        case 9:
        case 10:
        case 12:
            return 3;
        case 4:
            return 4;
        case 5:
            return 5;
        case 6:
        case 14:
        case 18:
            return (c.dept <= 1 && !(c.flags & 0x200) && element >= 9) ? 7 : 6;
        case 15:
            return (c.dept <= 1 && element > 8) ? 9 : 8;
        default:
            return 8;
    }
}

// Entry i describes cols[i]; the row offset is left out, so callers go back to cols for it.
std::vector<SetShape> shapes(const std::vector<SetColumn> &cols) {
    std::vector<SetShape> out;
    for (const auto &c : cols) out.push_back({c.type, c.length, c.count});
    return out;
}

}  // namespace

std::vector<SetColumn> update_set_columns(const TableDef &def) {
    // The three header fields come first, so dictionary column i stands at index i + 3, where the
    // copies of both codec functions start.
    std::vector<SetColumn> cols(3, SetColumn{3, 4, 1, 0});
    for (const auto &c : def.columns) {
        uint16_t count = c.dept ? c.dept : 1;
        // Size 30 with dept 3 gives elements of 10; 31 would lose a byte in the division.
        if (c.size % count != 0) throw BadRequest("column size is not a multiple of its depth");
        const uint16_t element = uint16_t(c.size / count);
        // A multi-language element already ends in its status byte.
        cols.push_back(SetColumn{set_type_of(c), element, count, c.offset});
    }
    return cols;
}

std::vector<UpdateRecord> decode_update_rows(const TableDef &def, const std::vector<uint8_t> &space, uint32_t count) {
    auto cols = update_set_columns(def);
    std::vector<UpdateRecord> out;
    for_each_reduced_row(shapes(cols), space, count, [&](const SetRow &row) {
        UpdateRecord &rec = out.emplace_back();
        rec.seq = be32(row[0].bytes.data());
        rec.action = be32(row[1].bytes.data());
        rec.flags = be32(row[2].bytes.data());
        // Bytes of the row that no column covers stay 0. The copies need offset plus count times
        // length to lie within real_len.
        rec.row.assign(def.real_len, 0);
        for (size_t i = 3; i < cols.size(); ++i)
            std::copy(row[i].bytes.begin(), row[i].bytes.begin() + long(cols[i].count) * cols[i].length,
                      rec.row.begin() + cols[i].row_offset);
    });
    return out;
}

std::vector<uint8_t> encode_update_rows(const TableDef &def, const std::vector<UpdateRecord> &records) {
    auto cols = update_set_columns(def);
    ReducedWriter writer(shapes(cols));
    std::vector<uint8_t> out;
    for (const auto &rec : records) {
        SetRow row(cols.size());
        for (size_t i = 0; i < cols.size(); ++i) {
            // Sized to the column's full width first, because put_be32 and the copy write into
            // existing bytes.
            row[i].bytes.resize(size_t(cols[i].length) * cols[i].count);
            if (i < 3)
                put_be32(row[i].bytes.data(), i == 0 ? rec.seq : i == 1 ? rec.action : rec.flags);
            else
                std::copy(rec.row.begin() + cols[i].row_offset,
                          rec.row.begin() + cols[i].row_offset + long(cols[i].count) * cols[i].length,
                          row[i].bytes.begin());
        }
        writer.put(row, out);
    }
    return out;
}

}  // namespace msqlite
