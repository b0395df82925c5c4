// The coders of set images: reduced rows, and the fixed rows of value sets.
#include "reduced_rows.h"

#include "wire.h"

#include <algorithm>
#include <cstring>

namespace msqlite {

namespace {

// Both flags share the state byte with the RS_ state of the column.
constexpr uint8_t ST_LAST = 0x10, ST_UNCHANGED = 0x20;

// Values of these types travel with a 2-byte length and without their trailing padding; others are
// sent at full width.
bool trimmed(uint8_t type) { return type == 7 || type == 9; }

void put16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// take() moves p only after its check, so p never exceeds the buffer's size and the subtraction
// cannot wrap.
struct Cursor {
    const std::vector<uint8_t> &b;
    size_t p = 0;
    const uint8_t *take(size_t n) {
        if (n > b.size() - p) throw BadRequest("set rows cut off");
        const uint8_t *r = b.data() + p;
        p += n;
        return r;
    }
    uint8_t u8() { return *take(1); }
    uint16_t u16() { return be16(take(2)); }
    uint32_t u32() { return be32(take(4)); }
};

}  // namespace

// The values of a row lie in one flat buffer. Column sizes 4, 10 and 2 give offsets 0, 4 and 14
// and a buffer of 16 bytes, which previous_values_ shares so that rows compare column by column.
ReducedWriter::ReducedWriter(std::vector<SetShape> columns) : columns_(std::move(columns)) {
    size_t at = 0;
    for (const auto &c : columns_) {
        offsets_.push_back(at);
        at += c.size();
    }
    previous_states_.assign(columns_.size(), 0);
    previous_values_.assign(at, 0);
}

void ReducedWriter::put(const SetRow &row, std::vector<uint8_t> &space) {
    std::vector<uint8_t> states(columns_.size()), values(previous_values_.size());
    for (size_t i = 0; i < columns_.size(); ++i) {
        states[i] = row[i].state;
        if (row[i].state != RS_VALUE) continue;
        uint8_t pad = columns_[i].type == 6 || columns_[i].type == 7 ? ' ' : 0;
        // Padding goes in first, so a short value ends in blanks or zeros and equal values compare
        // equal byte for byte. A value longer than its column is cut to the column's size.
        std::fill_n(values.begin() + long(offsets_[i]), columns_[i].size(), pad);
        std::copy_n(row[i].bytes.begin(), std::min(row[i].bytes.size(), columns_[i].size()),
                    values.begin() + long(offsets_[i]));
    }
    put(states.data(), values.data(), space);
}

void ReducedWriter::put(const uint8_t *states, const uint8_t *values, std::vector<uint8_t> &space) {
    uint8_t number[4];
    // The number is raised before it is written. The decoder takes a row number of 0 as the end of
    // the set.
    put_be32(number, ++number_);
    space.insert(space.end(), number, number + 4);
    // The last changed column is looked for from the end, because its entry must carry ST_LAST and
    // entries are written front to back. A value left at the column count means that nothing
    // changed.
    size_t last = columns_.size();
    for (size_t i = columns_.size(); i-- > 0;) {
        if (first_ || states[i] != previous_states_[i] ||
            (states[i] == RS_VALUE &&
             std::memcmp(values + offsets_[i], previous_values_.data() + offsets_[i], columns_[i].size()) != 0)) {
            last = i;
            break;
        }
    }
    if (last == columns_.size()) {  // the row repeats the previous one
        // A row needs at least one entry to carry ST_LAST, so column 1 is named as unchanged. Such
        // a row takes 7 bytes: 4 of number, 2 of column and 1 of state.
        put16(space, 1);
        space.push_back(ST_UNCHANGED | ST_LAST);
        return;
    }
    for (size_t i = 0; i <= last; ++i) {
        const SetShape &c = columns_[i];
        const uint8_t *v = values + offsets_[i];
        bool changed = first_ || states[i] != previous_states_[i] ||
                       (states[i] == RS_VALUE && std::memcmp(v, previous_values_.data() + offsets_[i], c.size()) != 0);
        if (!changed) continue;
        put16(space, uint16_t(i + 1));
        space.push_back(uint8_t(states[i] | (i == last ? ST_LAST : 0)));
        previous_states_[i] = states[i];
        // The old value bytes stay when the state carries none. A later value is still sent in
        // full, since its state then differs from the remembered one.
        if (states[i] != RS_VALUE) continue;
        std::memcpy(previous_values_.data() + offsets_[i], v, c.size());
        size_t n = c.size();
        // With type 7 and size 5, "ab" followed by three blanks goes out as length 2 and two
        // bytes. A value of padding alone has length 0.
        if (trimmed(c.type)) {
            while (n > 0 && v[n - 1] == (c.type == 7 ? ' ' : 0)) --n;
            put16(space, uint16_t(n));
        }
        space.insert(space.end(), v, v + n);
    }
    first_ = false;
}

std::vector<SetRow> decode_fixed_rows(const SetShape &column, const std::vector<uint8_t> &space, uint32_t count) {
    // A width of 0 is refused on its own, since an empty buffer would otherwise match whatever
    // count was given.
    if (column.size() == 0 || space.size() != size_t(count) * column.size())
        throw BadRequest("set rows disagree with their length");
    std::vector<SetRow> out(count, SetRow(1));
    for (uint32_t r = 0; r < count; ++r) {
        const uint8_t *v = space.data() + size_t(r) * column.size();
        out[r][0].bytes.assign(v, v + column.size());
    }
    return out;
}

std::vector<SetRow> decode_reduced_rows(const std::vector<SetShape> &columns, const std::vector<uint8_t> &space,
                                        uint32_t count) {
    std::vector<SetRow> out;
    for_each_reduced_row(columns, space, count, [&](const SetRow &row) { out.push_back(row); });
    return out;
}

// The row handed to `take` is the one working row, overwritten by the next, so a callee that keeps
// it must copy it.
void for_each_reduced_row(const std::vector<SetShape> &columns, const std::vector<uint8_t> &space, uint32_t count,
                          const std::function<void(const SetRow &)> &take) {
    // Lives across rows, so a column that a row does not name keeps its value from the row before.
    SetRow work(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) work[i].bytes.assign(columns[i].size(), 0);
    Cursor in{space};
    for (uint32_t r = 0; r < count; ++r) {
        if (in.u32() == 0) break;  // end of the set
        size_t last_col = 0;
        for (;;) {
            uint16_t col = in.u16();
            uint8_t state = in.u8();
            // Column numbers start at 1 and must rise within a row. This bounds the index below
            // and ends the loop even when ST_LAST never comes.
            if (col == 0 || col > columns.size() || col <= last_col) throw BadRequest("set row names a bad column");
            last_col = col;
            const SetShape &sc = columns[col - 1];
            SetValue &value = work[col - 1];
            if (state & ST_UNCHANGED) {
                // the row repeats the previous one
            } else if (state & RS_VALUE) {
                value.state = RS_VALUE;
                value.bytes.resize(sc.size());
                if (trimmed(sc.type)) {
                    uint16_t n = in.u16();
                    if (n > value.bytes.size()) throw BadRequest("value longer than its column");
                    const uint8_t *v = in.take(n);
                    std::copy(v, v + n, value.bytes.begin());
                    // Puts back the padding that the writer cut off, and clears what a longer
                    // earlier value left behind.
                    std::fill(value.bytes.begin() + n, value.bytes.end(), uint8_t(sc.type == 7 ? ' ' : 0));
                } else {
                    const uint8_t *v = in.take(value.bytes.size());
                    std::copy(v, v + value.bytes.size(), value.bytes.begin());
                }
            } else {
                value.state = uint8_t(state & (RS_CLEAR | RS_NULL | RS_UNREF));
                std::fill(value.bytes.begin(), value.bytes.end(), 0);  // NULL, CLEAR and UNREF carry no bytes
            }
            if (state & ST_LAST) break;
        }
        take(work);
    }
    // After `count` rows the buffer must be used up, or hold just the 4 zero bytes of an end mark
    // that the loop did not reach.
    if (in.p != space.size() && !(space.size() - in.p == 4 && be32(space.data() + in.p) == 0))
        throw BadRequest("set rows longer than their count");
}

}  // namespace msqlite
