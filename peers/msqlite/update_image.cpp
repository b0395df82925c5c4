// Decoding (and, for the tests, encoding) of the reduced-row image of update rows.
#include "update_image.h"

#include <cstring>

namespace msqlite {

namespace {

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
            return (c.dept == 1 && !(c.flags & 0x200) && element >= 9) ? 7 : 6;
        case 15:
            return (c.dept == 1 && element > 8) ? 9 : 8;
        default:
            return 8;
    }
}

// memcpy that accepts an empty range (whose pointers may be null).
void copy_bytes(uint8_t *to, const uint8_t *from, size_t n) {
    if (n) std::memcpy(to, from, n);
}

constexpr uint8_t ST_VALUE = 0x01, ST_LAST = 0x10, ST_UNCHANGED = 0x20;

struct Cursor {
    const std::vector<uint8_t> &b;
    size_t p = 0;
    const uint8_t *take(size_t n) {
        if (n > b.size() - p) throw BadRequest("update rows cut off");
        const uint8_t *r = b.data() + p;
        p += n;
        return r;
    }
    uint8_t u8() { return *take(1); }
    uint16_t u16() { return be16(take(2)); }
    uint32_t u32() { return be32(take(4)); }
};

}  // namespace

std::vector<SetColumn> update_set_columns(const TableDef &def) {
    std::vector<SetColumn> cols(3, SetColumn{3, 4, 1, 0});
    for (const auto &c : def.columns) {
        uint16_t count = c.dept ? c.dept : 1;
        if (c.size % count != 0) throw BadRequest("column size is not a multiple of its depth");
        cols.push_back(SetColumn{set_type_of(c), uint16_t(c.size / count), count, c.offset});
    }
    return cols;
}

std::vector<UpdateRecord> decode_update_rows(const TableDef &def, const std::vector<uint8_t> &space, uint32_t count) {
    auto cols = update_set_columns(def);
    std::vector<std::vector<uint8_t>> work(cols.size());
    for (size_t i = 0; i < cols.size(); ++i) work[i].assign(size_t(cols[i].length) * cols[i].count, 0);
    std::vector<UpdateRecord> out;
    Cursor in{space};
    for (uint32_t r = 0; r < count; ++r) {
        if (in.u32() == 0) break;  // end of the set
        size_t last_col = 0;
        for (;;) {
            uint16_t col = in.u16();
            uint8_t state = in.u8();
            if (col == 0 || col > cols.size() || col <= last_col) throw BadRequest("update row names a bad column");
            last_col = col;
            const SetColumn &sc = cols[col - 1];
            auto &value = work[col - 1];
            if (state & ST_UNCHANGED) {
                // the row repeats the previous one
            } else if (state & ST_VALUE) {
                if (sc.type == 7 || sc.type == 9) {
                    uint16_t n = in.u16();
                    if (n > value.size()) throw BadRequest("value longer than its column");
                    const uint8_t *v = in.take(n);
                    copy_bytes(value.data(), v, n);
                    if (value.size() > n) std::memset(value.data() + n, sc.type == 7 ? ' ' : 0, value.size() - n);
                } else {
                    copy_bytes(value.data(), in.take(value.size()), value.size());
                }
            } else {
                std::fill(value.begin(), value.end(), 0);  // NULL, CLEAR and UNREF carry no bytes
            }
            if (state & ST_LAST) break;
        }
        UpdateRecord rec;
        rec.seq = be32(work[0].data());
        rec.action = be32(work[1].data());
        rec.flags = be32(work[2].data());
        rec.row.assign(def.real_len, 0);
        for (size_t i = 3; i < cols.size(); ++i)
            copy_bytes(rec.row.data() + cols[i].row_offset, work[i].data(), work[i].size());
        out.push_back(std::move(rec));
    }
    if (in.p != space.size() && !(space.size() - in.p == 4 && be32(space.data() + in.p) == 0))
        throw BadRequest("update rows longer than their count");
    return out;
}

std::vector<uint8_t> encode_update_rows(const TableDef &def, const std::vector<UpdateRecord> &records) {
    auto cols = update_set_columns(def);
    std::vector<uint8_t> out;
    auto put16 = [&](uint16_t v) {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    };
    auto put32 = [&](uint32_t v) {
        uint8_t b[4];
        put_be32(b, v);
        out.insert(out.end(), b, b + 4);
    };
    uint32_t number = 0;
    for (const auto &rec : records) {
        put32(++number);
        for (size_t i = 0; i < cols.size(); ++i) {
            put16(uint16_t(i + 1));
            out.push_back(uint8_t(ST_VALUE | (i + 1 == cols.size() ? ST_LAST : 0)));
            std::vector<uint8_t> value(size_t(cols[i].length) * cols[i].count);
            if (i < 3)
                put_be32(value.data(), i == 0 ? rec.seq : i == 1 ? rec.action : rec.flags);
            else
                copy_bytes(value.data(), rec.row.data() + cols[i].row_offset, value.size());
            if (cols[i].type == 7 || cols[i].type == 9) {
                size_t n = value.size();
                while (n > 0 && value[n - 1] == (cols[i].type == 7 ? ' ' : 0)) --n;
                put16(uint16_t(n));
                out.insert(out.end(), value.begin(), value.begin() + long(n));
            } else {
                out.insert(out.end(), value.begin(), value.end());
            }
        }
    }
    return out;
}

}  // namespace msqlite
