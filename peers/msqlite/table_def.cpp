// Reading and writing of a table's dictionary in the DD_INFO_TABLE layout.
#include "table_def.h"

#include <algorithm>
#include <cstring>
#include <cctype>

namespace msqlite {

namespace {
// Turns the body of a table's dictionary into a TableDef and back, and cuts packed keys out of row
// images by column position. read_table_def checks bounds, column order and positions while it
// reads, so the packing methods index `columns` without checks of their own. write_table_def emits
// the same fields in the same order and widths, so a change to one has to be made in the other.
// Names are folded by storage_name on the way in.
constexpr size_t MAX_ROW = 30960;
constexpr size_t MAX_COLUMNS = 4096;
}  // namespace

// The pointer leads into `indexes`, so it lasts only as long as this TableDef and until that
// vector is changed.
const Index *TableDef::primary() const {
    for (const auto &i : indexes)
        if (i.nr == 1) return &i;
    return indexes.empty() ? nullptr : &indexes.front();
}

std::vector<uint8_t> TableDef::pack(const Index &index, const std::vector<uint8_t> &row) const {
    return pack_columns(index.columns, row);
}

// A stored column wins over a combined one of the same name. An unknown name gives an empty list,
// not an error.
std::vector<uint16_t> TableDef::columns_of(const std::string &n) const {
    int c = column_by_name(n);
    if (c >= 0) return {uint16_t(c)};
    for (const auto &[name, children] : combined)
        if (name == n) return children;
    return {};
}

// The bytes follow the order of `positions`, not the row order: with kkey (4 bytes) at 0 and nm
// (12 bytes) at 1, {1, 0} gives the 12 bytes of nm and then the 4 of kkey.
std::vector<uint8_t> TableDef::pack_columns(const std::vector<uint16_t> &positions,
                                            const std::vector<uint8_t> &row) const {
    std::vector<uint8_t> key;
    for (uint16_t p : positions) {
        const Column &c = columns[p];
        size_t end = size_t(c.offset) + c.size;
        // A column that the row does not hold in full is packed as zeros, so the key keeps its
        // fixed length. With a 10-byte row, a column at offset 4 of size 12 ends at 16 and yields
        // 12 zero bytes.
        if (end <= row.size())
            key.insert(key.end(), row.begin() + c.offset, row.begin() + long(end));
        else
            key.resize(key.size() + c.size, 0);
    }
    return key;
}

size_t TableDef::key_length(const Index &index) const {
    size_t n = 0;
    for (uint16_t p : index.columns) n += columns[p].size;
    return n;
}

int TableDef::column_by_name(const std::string &n) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == n) return int(i);
    return -1;
}

std::string storage_name(const std::string &name) {
    if (name.empty() || name.size() > 8) return {};
    std::string out;
    for (char ch : name) {
        // isalnum and tolower are undefined for negative values, which a plain char above 127 may
        // be.
        auto c = static_cast<unsigned char>(ch);
        if (!std::isalnum(c) && c != '_') return {};
        out.push_back(char(std::tolower(c)));
    }
    return out;
}

TableDef read_table_def(WireIn &in) {
    TableDef def;
    char name[9];
    in.bytes(name, 9);
    name[8] = '\0';
    // strnlen stops at the first zero byte. A name padded with blanks is refused, since
    // storage_name takes no blank.
    def.name = storage_name(std::string(name, strnlen(name, 8)));
    if (def.name.empty()) throw BadRequest("table name is not a name");
    uint16_t ncols = in.u16(), ncomb = in.u16(), nkeys = in.u16(), nrel = in.u16();
    def.company = in.u16();
    uint16_t nto = in.u16(), nfrom = in.u16();
    def.ref_mode = in.u16();
    if (ncols == 0 || ncols > MAX_COLUMNS) throw BadRequest("column count out of range");
    for (uint16_t i = 0; i < ncols; ++i) {
        Column c;
        c.name = in.str(64);
        c.size = in.u16();
        c.offset = in.u16();
        c.type = in.u8();
        c.flags = in.u16();
        c.dept = in.u8();
        c.digv = in.u8();
        c.diga = in.u8();
        if (c.dept == 0) c.dept = 1;
        // The limit also keeps offset plus size within 16 bits, which the narrowing into real_len
        // below relies on.
        if (size_t(c.offset) + c.size > MAX_ROW) throw BadRequest("column beyond the longest row");
        if (c.name.empty()) throw BadRequest("column without a name");
        def.columns.push_back(c);
    }
    // Comparing neighbours is enough, since each column must start at or after the end of the one
    // before. After offset 4, size 12, the next may start at 16 or later; gaps are allowed.
    for (size_t i = 1; i < def.columns.size(); ++i)
        if (def.columns[i].offset < size_t(def.columns[i - 1].offset) + def.columns[i - 1].size)
            throw BadRequest("columns overlap or are not in row order");
    for (const auto &c : def.columns) def.real_len = std::max<uint16_t>(def.real_len, uint16_t(c.offset + c.size));
    // Reads one position and refuses it beyond the column list; combined columns and indexes both
    // go through here.
    auto position = [&]() {
        uint16_t p = in.u16();
        if (p >= ncols) throw BadRequest("column position out of range");
        return p;
    };
    for (uint16_t i = 0; i < ncomb; ++i) {
        std::string name = in.str(64);
        uint16_t n = in.u16();
        std::vector<uint16_t> children;
        for (uint16_t j = 0; j < n; ++j) children.push_back(position());
        def.combined.emplace_back(std::move(name), std::move(children));
    }
    for (uint16_t i = 0; i < nkeys; ++i) {
        Index k;
        k.nr = in.u8();
        k.dupl = in.u8();
        k.active = in.u8();
        uint16_t n = in.u16();
        if (n == 0) throw BadRequest("index without columns");
        for (uint16_t j = 0; j < n; ++j) k.columns.push_back(position());
        def.indexes.push_back(std::move(k));
    }
    for (uint16_t i = 0; i < nrel; ++i) def.relations.push_back(in.u16());
    for (uint16_t i = 0; i < nto; ++i) {
        Reference r;
        r.from = in.str(64);
        r.flag = in.u16();
        def.to_refs.push_back(r);
    }
    for (uint16_t i = 0; i < nfrom; ++i) {
        Reference r;
        r.from = in.str(64);
        r.to = in.str(64);
        r.flag = in.u16();
        def.from_refs.push_back(r);
    }
    return def;
}

void write_table_def(WireOut &out, const TableDef &def) {
    // The zeroed ninth byte stays untouched, as at most 8 characters are copied. real_len is not
    // sent; the reader works it out from the columns.
    char name[9] = {};
    def.name.copy(name, 8);
    out.bytes(name, 9);
    out.u16(uint16_t(def.columns.size()));
    out.u16(uint16_t(def.combined.size()));
    out.u16(uint16_t(def.indexes.size()));
    out.u16(uint16_t(def.relations.size()));
    out.u16(def.company);
    out.u16(uint16_t(def.to_refs.size()));
    out.u16(uint16_t(def.from_refs.size()));
    out.u16(def.ref_mode);
    for (const auto &c : def.columns) {
        out.str(c.name);
        out.u16(c.size);
        out.u16(c.offset);
        out.u8(c.type);
        out.u16(c.flags);
        out.u8(c.dept);
        out.u8(c.digv);
        out.u8(c.diga);
    }
    for (const auto &[name, children] : def.combined) {
        out.str(name);
        out.u16(uint16_t(children.size()));
        for (auto p : children) out.u16(p);
    }
    for (const auto &k : def.indexes) {
        out.u8(k.nr);
        out.u8(k.dupl);
        out.u8(k.active);
        out.u16(uint16_t(k.columns.size()));
        for (auto p : k.columns) out.u16(p);
    }
    for (auto r : def.relations) out.u16(r);
    for (const auto &r : def.to_refs) {
        out.str(r.from);
        out.u16(r.flag);
    }
    for (const auto &r : def.from_refs) {
        out.str(r.from);
        out.str(r.to);
        out.u16(r.flag);
    }
}

}  // namespace msqlite
