// The typed SQLite columns derived from a row image.
#include "sql_layout.h"

#include "wire.h"

#include <sqlite3.h>

#include <cstring>

namespace msqlite {

namespace {

// Turns a table definition into typed SQLite columns and fills them from a row image. sql_columns
// splits each column into its array elements or languages and records name, offset, size and type;
// bind_sql_value later relies on that record alone to find and convert the bytes. language_select
// builds on the same list, so its names follow sql_columns. Nothing is kept between calls.
bool multi_language(const Column &c) { return (c.flags & 0x200) && c.dept > 1; }

}  // namespace

const char *element_type(const Column &c, uint16_t size) {
    switch (c.type) {
        case 1:
        case 2:
        case 3:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
            return size == 1 || size == 2 || size == 4 ? "INTEGER" : "BLOB";
        case 4:
        case 5:
            return size == 4 || size == 8 ? "REAL" : "BLOB";
        case 6:
        case 14:
            return "TEXT";
        default:
            return "BLOB";
    }
}

int data_languages(const TableDef &def) {
    for (const auto &c : def.columns)
        if (multi_language(c)) return c.dept;
    return 0;
}

std::vector<SqlColumn> sql_columns(const TableDef &def) {
    std::vector<SqlColumn> out;
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const Column &c = def.columns[i];
        std::string base = "c" + std::to_string(i);
        uint8_t n = c.dept ? c.dept : 1;
        uint16_t element = uint16_t(c.size / n);
        for (uint8_t e = 0; e < n; ++e) {
            // A plain array of size 12 and dept 3 has 4-byte elements: for column 5 they are c5_1,
            // c5_2 and c5_3, at 0, 4 and 8 from the column's offset.
            SqlColumn s{base, nullptr, uint16_t(i), uint16_t(c.offset + e * element), element, 0};
            if (multi_language(c)) {  // the text without its status byte
                // The status byte is the last of each element, so only the size shrinks: size 62
                // and dept 2 give 31-byte elements, of which c3 and c3_l1 take 30 bytes each, from
                // 0 and 31.
                s.size = element ? uint16_t(element - 1) : 0;
                s.language = e;
                if (e) s.name += "_l" + std::to_string(e);
            } else if (n > 1) {
                s.name += "_" + std::to_string(e + 1);
            }
            s.type = element_type(c, s.size);
            out.push_back(std::move(s));
        }
    }
    return out;
}

void bind_sql_value(sqlite3_stmt *s, int i, const SqlColumn &c, const std::vector<uint8_t> &row) {
    if (size_t(c.offset) + c.size > row.size()) {
        sqlite3_bind_null(s, i);
        return;
    }
    const uint8_t *p = row.data() + c.offset;
    if (std::strcmp(c.type, "INTEGER") == 0) {
        // One byte is read unsigned, the wider sizes signed: the byte FF binds 255, a be16 result
        // of FFFE binds -2.
        int64_t v = c.size == 1 ? p[0] : c.size == 2 ? int16_t(be16(p)) : int32_t(be32(p));
        sqlite3_bind_int64(s, i, v);
    } else if (std::strcmp(c.type, "REAL") == 0) {
        double d;
        if (c.size == 4) {
            float f;
            std::memcpy(&f, p, 4);
            d = f;
        } else {
            std::memcpy(&d, p, 8);
        }
        sqlite3_bind_double(s, i, d);
    } else if (std::strcmp(c.type, "TEXT") == 0) {
        // Trailing blanks and zero bytes are padding; a field of nothing else binds as empty text,
        // not as NULL.
        size_t n = c.size;
        while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
        sqlite3_bind_text(s, i, reinterpret_cast<const char *>(p), int(n), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_blob(s, i, p, int(c.size), SQLITE_TRANSIENT);
    }
}

std::string language_select(const TableDef &def, const std::string &source) {
    int languages = data_languages(def);
    if (languages < 2) return {};
    auto columns = sql_columns(def);
    std::string sql;
    // UNION ALL needs arms of equal width, so the multi-language columns must share one dept.
    for (int l = 1; l < languages; ++l) {
        if (l > 1) sql += " UNION ALL ";
        sql += "SELECT pk, " + std::to_string(l) + " AS lang";
        for (const auto &c : columns)
            if (c.language == l) sql += ", " + c.name + " AS c" + std::to_string(c.column);
        sql += " FROM " + source;
    }
    return sql;
}

std::string language_indicator(size_t column) { return "c" + std::to_string(column) + "_i"; }

std::string indicated_select(const TableDef &def, const std::string &source, const std::string &extra) {
    std::string sql = "SELECT *, " + extra;
    const char *comma = "";
    for (size_t i = 0; i < def.columns.size(); ++i)
        if (multi_language(def.columns[i])) {
            sql += comma + std::string("'     ' AS ") + language_indicator(i);
            comma = ", ";
        }
    return sql + " FROM " + source;
}

}  // namespace msqlite
