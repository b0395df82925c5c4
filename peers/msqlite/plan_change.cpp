// Searched UPDATE and DELETE plans.
#include "plan_change.h"

#include "plan_walk.h"
#include "sql_layout.h"
#include "wire.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>

namespace msqlite {

namespace {

// For plans that are well formed but ask for something unsupported; malformed ones go through
// r.fail instead.
[[noreturn]] void not_runnable(const std::string &text) { throw NotRunnable("QP999", 215, text); }

// Reads the token, table and company in plan order and leaves the reader at the SET count of an
// UPDATE or the condition of a DELETE.
ChangeTarget head(PlanReader &r) {
    ChangeTarget t;
    uint16_t kind = r.token();
    if (kind != SQLNWTETDelete && kind != SQLNWTETUpdate)
        r.fail("change token " + std::to_string(kind) + " is unknown");
    t.deleting = kind == SQLNWTETDelete;
    t.table = plan_table_name(r.memory());
    t.company = uint16_t(r.bs2());
    return t;
}

// A DELETE carries no count, so nothing is read for it. A negative count is refused before the
// cast, which would turn -1 into an enormous loop bound.
size_t set_count(PlanReader &r, const ChangeTarget &t) {
    if (t.deleting) return 0;
    int16_t n = r.bs2();
    if (n < 0) r.fail("negative count " + std::to_string(n));
    return size_t(n);
}

// Columns of every index count, not just those of the first.
bool key_column(const TableDef &def, int position) {
    for (const Index &i : def.indexes)
        for (uint16_t c : i.columns)
            if (c == position) return true;
    return false;
}

Diagnostic out_of_range(const Column &c) { return {"22003", 205, "Value out of range for column " + c.name}; }
Diagnostic too_long(const Column &c) { return {"22001", 205, "Value too long for column " + c.name}; }

}  // namespace

// Works without a dictionary, so SET column numbers are skipped unchecked; walking the whole plan
// still shows that it is complete.
ChangeTarget read_change_target(const uint8_t *plan, size_t length) {
    PlanReader r(plan, length);
    ChangeTarget t = head(r);
    for (size_t n = set_count(r, t); n > 0; --n) {
        r.bs4();
        walk_value(r, nullptr);
    }
    // SQLNWTNull in place of a condition means that all rows qualify.
    if (!r.take(SQLNWTNull)) walk_condition(r, nullptr);
    if (!r.at_end()) r.fail("items after the plan");
    return t;
}

// Turns the change into a SELECT that yields, per qualifying row, its key, its image and the new
// values. As it only reads, each SET expression sees the row's old values.
ChangePlan translate_change(const uint8_t *plan, size_t length, const TableDef &def, PlanSource &source) {
    QueryBuilder b(source);
    PlanReader &r = b.reader(plan, length);
    ChangePlan out;
    out.target = head(r);
    std::vector<SchemaColumn> schema = schema_columns(def);
    Relation rel = b.table(def, out.target.company, true);
    // These two come first, so positions[k] and types[k] describe result column k + 2.
    std::string items = "t.pk, t.img", where;
    b.with_scope("t", rel, [&] {
        for (size_t n = set_count(r, out.target), k = 0; k < n; ++k) {
            // The number indexes the schema list, not def.columns; the entry's position leads to
            // the stored column.
            int32_t id = r.bs4();
            if (id < 0 || size_t(id) >= schema.size())
                not_runnable("SET column " + std::to_string(id) + " does not exist");
            int position = schema[size_t(id)].position;
            if (position < 0) not_runnable("SET of the row timestamp, which msqlite does not store");
            const Column &c = def.columns[size_t(position)];
            if (key_column(def, position) || (c.dept && c.dept > 1) || (c.flags & 0x200) || c.name == "Refcntd" ||
                c.name == "Refcntu")
                not_runnable("SET of column " + c.name + " (a key, array, multi-language or counter column)");
            SqlExpr e = translate_value(r, b.scope());
            if (!e.elements.empty() || e.type.depth != 1) not_runnable("an array value for column " + c.name);
            items += ", (" + e.sql + ")";
            out.positions.push_back(position);
            out.types.push_back(e.type);
        }
        // Translated inside the scope, because its column references need the alias t.
        if (!r.take(SQLNWTNull)) where = " WHERE " + translate_condition(r, b.scope());
    });
    if (!r.at_end()) r.fail("items after the plan");
    out.sql = "SELECT " + items + " FROM (" + rel.sql + ") AS t" + where;
    return out;
}

// Stores result column i of the current row in the image at the column's offset. NULL becomes
// zero, blanks for text or zero bytes for raw data. When a diagnostic is returned, the field has
// not been overwritten, though the image may have grown.
std::optional<Diagnostic> write_value(const Column &c, sqlite3_stmt *s, int i, std::vector<uint8_t> &image) {
    // A column at offset 4 of size 12 needs an image of at least 16 bytes.
    if (size_t(c.offset) + c.size > image.size()) image.resize(size_t(c.offset) + c.size, 0);
    uint8_t *p = image.data() + c.offset;
    bool null = sqlite3_column_type(s, i) == SQLITE_NULL;
    std::string stored = element_type(c, c.size);
    if (stored == "INTEGER") {
        double d = null ? 0 : sqlite3_column_double(s, i);
        int64_t v = null ? 0 : sqlite3_column_int64(s, i);
        // Fractions are cut toward zero, 2.9 to 2 and -2.9 to -2. The limit, just under 2^63, is
        // tested first because casting a larger double is undefined.
        if (sqlite3_column_type(s, i) == SQLITE_FLOAT) {
            if (!std::isfinite(d) || std::fabs(d) > 9.2e18) return out_of_range(c);
            v = int64_t(d);
        }
        // One-byte columns are unsigned: 200 fits, 300 and -1 do not.
        if ((c.size == 1 && (v < 0 || v > 255)) || (c.size == 2 && (v < INT16_MIN || v > INT16_MAX)) ||
            (c.size == 4 && (v < INT32_MIN || v > INT32_MAX)))
            return out_of_range(c);
        if (c.size == 1)
            p[0] = uint8_t(v);
        else if (c.size == 2)
            put_be16(p, uint16_t(v));
        else
            put_be32(p, uint32_t(v));
        return std::nullopt;
    }
    if (stored == "REAL") {
        double d = null ? 0 : sqlite3_column_double(s, i);
        if (c.size == 8) {
            std::memcpy(p, &d, 8);
            return std::nullopt;
        }
        // The limit is the largest finite float, so 1e39 is refused; infinities and NaN pass
        // through.
        if (std::isfinite(d) && std::fabs(d) > 3.4028234663852886e38) return out_of_range(c);
        float f = float(d);
        std::memcpy(p, &f, 4);
        return std::nullopt;
    }
    if (stored == "TEXT" || c.type == 15) {
        bool text = stored == "TEXT";
        // The value is fetched before sqlite3_column_bytes is called, so that the length belongs
        // to the converted form.
        const void *v = null   ? nullptr
                        : text ? static_cast<const void *>(sqlite3_column_text(s, i))
                               : sqlite3_column_blob(s, i);
        size_t n = null ? 0 : size_t(sqlite3_column_bytes(s, i));
        if (text)  // the engine's strings are blank-padded: trailing blanks carry nothing
            while (n > 0 && static_cast<const char *>(v)[n - 1] == ' ') --n;
        // Checked after the blanks are dropped: 'ab  ' fits a two-byte column, 'abc' does not.
        if (n > c.size) return too_long(c);
        // The whole field is filled first, so 'ab' in four bytes ends in two blanks and no old
        // bytes remain.
        std::memset(p, text ? ' ' : 0, c.size);
        if (n) std::memcpy(p, v, n);
        return std::nullopt;
    }
    not_runnable("SET of column " + c.name + " of type " + std::to_string(c.type));
}

}  // namespace msqlite
