// Column values of an UPDATE view written into row images.
#include "view_update.h"

#include <cmath>
#include <cstring>

namespace msqlite {

namespace {

// Turns the update items of a view into bytes of a row image. Both public functions strip the
// table prefix from an item's column name and look the rest up in the table's dictionary.
// refuse_key_changes stops there and compares column numbers, while apply_update_spec also fetches
// the value, from the item or from a host variable, and has put_value check and encode it at the
// column's offset. An empty optional means success.
bool is_integer_type(uint8_t t) { return (t >= 1 && t <= 3) || (t >= 7 && t <= 12); }

std::optional<ViewRefusal> put_value(const Column &c, const Operand &v, uint8_t *at) {
    auto refused = [&](const std::string &why) { return ViewRefusal{E_QUERY, c.name + ": " + why}; };
    if (c.dept > 1) return refused("array columns are not updated by msqlite views");
    if (v.kind == K_STRING) {
        if (c.type != 6 && c.type != 14) return refused("a string for a column that is no string");
        if (v.text.size() > c.size) return refused("string longer than its column");
        // Blanks fill the whole column before the text goes in, so nothing of a longer old value
        // remains: "ab" in a column of 5 becomes "ab" and three blanks.
        std::memset(at, ' ', c.size);
        std::memcpy(at, v.text.data(), v.text.size());
        return std::nullopt;
    }
    if (v.kind == K_LONG && is_integer_type(c.type)) {
        int64_t n = v.number;
        // One-byte columns are unsigned, 0 to 255, while two-byte ones are signed, so -1 fits the
        // second and not the first.
        if (c.size == 1 && (n < 0 || n > 255)) return refused("value out of range");
        if (c.size == 2 && (n < -32768 || n > 32767)) return refused("value out of range");
        if (c.size != 1 && c.size != 2 && c.size != 4) return refused("integer column of odd size");
        // Stores the lowest byte last, which makes the integer big-endian: 258 in two bytes
        // becomes 01 02.
        for (size_t b = 0; b < c.size; ++b) at[c.size - 1 - b] = uint8_t(uint64_t(n) >> (8 * b));
        return std::nullopt;
    }
    if ((v.kind == K_LONG || v.kind == K_DOUBLE) && (c.type == 4 || c.type == 5)) {
        double d = v.kind == K_LONG ? double(v.number) : v.real;
        if (c.size == 8) {
            std::memcpy(at, &d, 8);
        } else if (c.size == 4) {
            float f = float(d);
            std::memcpy(at, &f, 4);
        } else {
            return refused("real column of odd size");
        }
        return std::nullopt;
    }
    return refused("a value of kind " + std::to_string(v.kind) + " for a column of type " + std::to_string(c.type));
}

// The column part of an update entry's column, named "t.c" or "c".
std::string column_part(const std::string &column) {
    // Splits at the first dot: "t.c" gives "c", and "a.b.c" gives "b.c".
    size_t dot = column.find('.');
    return column.substr(dot == std::string::npos ? 0 : dot + 1);
}

}  // namespace

// Naming a key column is enough for a refusal, even if the value would stay the same. An unknown
// name yields a negative number that matches no key column; apply_update_spec refuses it later.
std::optional<ViewRefusal> refuse_key_changes(const View &view, const TableDef &def) {
    const Index *primary = def.primary();
    if (!primary) return std::nullopt;
    for (const auto &item : view.def.update)
        for (uint16_t k : primary->columns)
            if (int(k) == def.column_by_name(column_part(item.column)))
                return ViewRefusal{E_QUERY, "Updates on primary key are not allowed."};
    return std::nullopt;
}

// Items are written to the row one by one, so a refusal at a later item leaves the earlier ones in
// it. Use the row only when no refusal came back.
std::optional<ViewRefusal> apply_update_spec(const View &view, const TableDef &def, std::vector<uint8_t> &row) {
    for (const auto &item : view.def.update) {
        std::string part = column_part(item.column);
        int i = def.column_by_name(part);
        if (i < 0) return ViewRefusal{E_QUERY, "column " + part + " not in the dictionary of " + def.name};
        const Operand *value = &item.value;
        if (value->kind == K_HOSTVAR) {
            auto it = view.hostvars.find(uint8_t(value->index));
            if (it == view.hostvars.end())
                return ViewRefusal{E_QUERY, "host variable " + std::to_string(value->index) + " has no value"};
            value = &it->second;
        }
        const Column &c = def.columns[size_t(i)];
        // The sum is made in size_t so that it cannot wrap in a narrower type; a column at offset
        // 8 with size 4 needs a row of at least 12 bytes.
        if (size_t(c.offset) + c.size > row.size()) return ViewRefusal{E_QUERY, "row shorter than its dictionary"};
        if (auto refused = put_value(c, *value, row.data() + c.offset)) return refused;
    }
    return std::nullopt;
}

}  // namespace msqlite
