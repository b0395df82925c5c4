// View message bodies written from their layout for the tests: condition arrays, operands,
// a view definition from a few choices, and the keys of the rows an answer carries.
#pragma once
#include "driver_process.h"
#include "protocol.h"
#include "reduced_rows.h"
#include "view_message.h"

#include <cstring>
#include <string>
#include <vector>

namespace msqlite::test {

// A condition array as the view message carries it.
using Bytes = std::vector<uint8_t>;
inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline Bytes lng(int32_t v) { return ViewBody().u8(K_LONG).u32(uint32_t(v)).bytes; }
inline Bytes str(const std::string &s) { return ViewBody().u8(K_STRING).str(s).bytes; }
inline Bytes col(const std::string &name, uint8_t table = 0) {
    return ViewBody().u8(K_COLUMN).u8(table).str(name).bytes;
}
inline Bytes dbl(double d, uint8_t diga) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    ViewBody b;
    b.u8(K_DOUBLE);
    for (int i = 7; i >= 0; --i) b.u8(uint8_t(bits >> (8 * i)));
    return b.u8(diga).u8(1).bytes;
}
inline Bytes sub(uint8_t op, const Bytes &a, const Bytes &b) { return cat({{op}, a, b}); }
inline Bytes cond(uint8_t op, const Bytes &a, const Bytes &b) { return cat({{op}, a, b}); }
// A value set as the client sends it: fixed 4-byte rows.
inline Bytes long_set(const std::vector<int32_t> &values) {
    ViewBody b;
    b.u8(K_SET).u8(3).u16(4).u32(uint32_t(values.size())).u32(uint32_t(4 * values.size()));
    if (values.empty()) return b.bytes;
    b.u32(uint32_t(values.size()));
    for (int32_t v : values) b.u32(uint32_t(v));
    return b.bytes;
}
inline Bytes one(const Bytes &c) { return cat({c, {END_EXPR}}); }
inline Bytes combined(std::initializer_list<Bytes> parts) {
    Bytes out{K_COMBINED, uint8_t(parts.size())};
    for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline Bytes subquery_result(uint8_t position) { return ViewBody().u8(K_SUBQUERY_VIEW).u8(position).bytes; }

// What a view asks for beyond its condition.
struct Query {
    Bytes where;                    // condition array, empty for none
    uint32_t rows_per_fetch = 100;  // 0: no 185
    std::vector<uint8_t> hostvars;  // count only
    uint8_t subq_vars = 0;
    std::string table = "tsabc001";
    std::string second;  // a second table, empty for none
    Bytes outcols;       // default: kkey, nm, amount
    uint16_t outcount = 3;
    std::vector<uint16_t> group_by;
    Bytes having;
    std::vector<std::pair<uint16_t, uint8_t>> order_by = {{0, 0}};
    uint8_t statement = M_SELECT;
    Bytes update;  // 184 entries
    uint16_t updates = 0;
    Bytes incols;  // 172 and 181, whole
};

inline Bytes outcol(uint8_t func, const std::string &name, uint16_t index, uint8_t type, uint16_t length,
                    uint8_t table = 0) {
    return ViewBody().u8(func).u8(table).str(name).u16(index).u8(type).u16(length).u16(1).bytes;
}

inline ViewBody definition(const Query &q) {
    ViewBody b;
    b.u8(q.statement).u8(S_TABLES).u16(100).u8(q.second.empty() ? 1 : 2);
    for (std::string t : {q.table, q.second}) {
        if (t.empty()) continue;
        t.resize(8, ' ');
        b.raw(Bytes(t.begin(), t.end())).u8(1);
    }
    b.u8(S_OUTCOLS).u16(q.outcount);
    if (q.outcols.empty())
        b.raw(outcol(0, "kkey", 0, 3, 4)).raw(outcol(0, "nm", 1, 7, 12)).raw(outcol(0, "amount", 2, 3, 4));
    else
        b.raw(q.outcols);
    b.raw(q.incols);
    if (!q.hostvars.empty()) b.u8(S_HOSTVAR).u8(uint8_t(q.hostvars.size()));
    if (q.subq_vars) b.u8(S_SUBQ_VAR).u8(q.subq_vars);
    if (q.updates) b.u8(S_UPDATE_SPEC).u16(q.updates).raw(q.update);
    if (q.rows_per_fetch) b.u8(S_RDS_FULL).u32(q.rows_per_fetch);
    b.u8(S_QID).u32(7);
    if (!q.where.empty()) b.u8(S_WHERE).raw(q.where);
    if (!q.group_by.empty()) {
        b.u8(S_GROUPBY).u8(uint8_t(q.group_by.size()));
        for (uint16_t g : q.group_by) b.u16(g);
        if (!q.having.empty()) b.u8(S_HAVING).raw(q.having);
    }
    if (!q.order_by.empty()) {
        b.u8(S_ORDERBY).u8(uint8_t(q.order_by.size()));
        for (auto [c, d] : q.order_by) b.u16(c).u8(d);
    }
    b.u8(S_END_QUERY);
    return b;
}

inline Query where(Bytes condition) {
    Query q;
    q.where = std::move(condition);
    return q;
}

inline ViewBody fetch_message(const Query &q) { return definition(q).u8(M_FETCH).u8(M_END); }

// One 184 entry: the column and its new value.
inline Bytes set_to(const std::string &column, const Bytes &value) {
    return cat({ViewBody().str(column).bytes, value});
}

// An UPDATE (with its 184 entry) or DELETE view of `table` over the rows `condition` selects.
inline Query change_of(const std::string &table, uint8_t statement, Bytes condition, Bytes update = {}) {
    Query q;
    q.table = table;
    q.statement = statement;
    q.where = std::move(condition);
    q.order_by.clear();
    if (!update.empty()) {
        q.updates = 1;
        q.update = std::move(update);
    }
    return q;
}

inline std::vector<SetShape> default_shapes() { return {{3, 4, 1}, {7, 12, 1}, {3, 4, 1}}; }

inline std::vector<uint32_t> keys_of(const ViewAnswer &a, const std::vector<SetShape> &shapes = default_shapes()) {
    std::vector<uint32_t> out;
    for (const auto &r : decode_reduced_rows(shapes, a.space, a.rows)) out.push_back(be32(r[0].bytes.data()));
    return out;
}

}  // namespace msqlite::test
