// Rows of a result data set: column states and status bits, the reduced-row codec, sequential
// puts and reads, and reads by physical row number.
#include <algorithm>
#include <cstdio>

#include "qp/qp_trace.h"
#include "qp/rds_index.h"
#include "qp/rds_internal.h"

namespace {

// Value bytes of a column in an expanded row.
uint32_t col_bytes(const RdsCol &col) { return static_cast<uint32_t>(col.len) * col.count; }

bool is_trimmed(int32_t type) { return type == RDS_VSTR || type == RDS_VRAW; }

// Walks one reduced row of length available bytes. With apply the values go into the work
// row and the states into the columns; without, nothing is written. The row's length, 0 for
// the end mark, -1 for a broken row, -2 when the bytes end inside a row that may go on.
int walk_reduced_row(RDS *set, const unsigned char *bytes, uint32_t length, bool apply) {
    uint32_t at = 0;
    // Room for need more bytes: 0, -1 past the largest reduced row, -2 past the bytes given.
    auto room_for = [&](uint32_t need) { return at + need > set->max_row ? -1 : at + need > length ? -2 : 0; };
    if (int r = room_for(4)) return r;
    if (rds::get_u32(bytes) == 0) return 0;
    at = 4;
    int last_col = 0;
    for (;;) {
        if (int r = room_for(3)) return r;
        int nr = rds::get_u16(bytes + at);
        uint8_t state = bytes[at + 2];
        at += 3;
        if (nr <= last_col || nr > set->nr_cols) return -1;
        last_col = nr;
        RdsCol &col = set->cols[nr - 1];
        if (!(state & RDS_UNCHANGED) && (state & RDS_VALUE)) {
            uint32_t room = col_bytes(col);
            uint32_t n = room;
            if (is_trimmed(col.type)) {
                if (int r = room_for(2)) return r;
                n = rds::get_u16(bytes + at);
                at += 2;
                if (n > room) return -1;
            }
            if (int r = room_for(n)) return r;
            if (apply) {
                unsigned char *value = set->work_row + col.offset;
                memcpy(value, bytes + at, n);
                memset(value + n, col.type == RDS_VSTR ? ' ' : 0, room - n);
            }
            at += n;
        }
        if (apply && !(state & RDS_UNCHANGED)) col.state = state & RDS_STATE_BITS;
        if (state & RDS_LAST) return static_cast<int>(at);
    }
}

}  // namespace

namespace rds {

int status_of_state(uint8_t state) {
    if (state & RDS_VALUE) return kStatusValue;
    if (state & RDS_UNREF) return kStatusUnref;
    if (state & RDS_CLEAR) return kStatusClear;
    if (state & RDS_NULL) return kStatusNull;
    return kStatusValue;
}

uint8_t state_of_status(int code) {
    static const uint8_t states[] = {RDS_VALUE, RDS_UNREF, RDS_CLEAR, RDS_NULL};
    return states[code & 3];
}

int get_status(const unsigned char *status, int col) { return (status[col / 4] >> (2 * (col % 4))) & 3; }

void states_to_status(const RDS *set, unsigned char *status) {
    memset(status, 0, status_bytes(set));
    for (int i = 0; i < set->nr_cols; ++i) status[i / 4] |= status_of_state(set->cols[i].state) << (2 * (i % 4));
}

void status_to_states(RDS *set, const unsigned char *status) {
    for (int i = 0; i < set->nr_cols; ++i) set->cols[i].state = state_of_status(get_status(status, i));
}

int largest_reduced_row(const RdsCol *cols, int nr_cols, int row_len) {
    // Values may overlap (a multi-language text's element reaches into the next column), so
    // the row length alone can fall short of the bytes a row carries.
    long values = 0;
    int size = 3 * nr_cols + 4;
    for (int i = 0; i < nr_cols; ++i) {
        values += col_bytes(cols[i]);
        if (is_trimmed(cols[i].type)) size += 2;
    }
    return size + static_cast<int>(std::max<long>(row_len, values));
}

uint32_t reduce_row(RDS *set, const unsigned char *row, unsigned char *out) {
    put_u32(out, static_cast<uint32_t>(set->position) + 1);
    unsigned char *p = out + 4;
    unsigned char *last_state = nullptr;
    bool first = set->position == 0;
    for (int i = 0; i < set->nr_cols; ++i) {
        RdsCol &col = set->cols[i];
        uint8_t state = col.state & RDS_STATE_BITS;
        uint32_t room = col_bytes(col);
        const unsigned char *value = row + col.offset;
        const unsigned char *kept = set->work_row + col.offset;
        bool changed = first || state != (col.prev_state & RDS_STATE_BITS) ||
                       ((state & RDS_VALUE) && memcmp(value, kept, room) != 0);
        col.prev_state = state;
        if (!changed) continue;
        put_u16(p, static_cast<uint16_t>(i + 1));
        p[2] = state;
        last_state = p + 2;
        p += 3;
        if (!(state & RDS_VALUE)) continue;
        uint32_t n = room;
        if (is_trimmed(col.type)) {
            unsigned char pad = col.type == RDS_VSTR ? ' ' : 0;
            while (n > 0 && value[n - 1] == pad) --n;
            put_u16(p, static_cast<uint16_t>(n));
            p += 2;
        }
        memcpy(p, value, n);
        p += n;
    }
    // The kept values follow only once every column is compared: a multi-language text's element
    // reaches one byte into the next column, and copying it early would hide a change there.
    for (int i = 0; i < set->nr_cols; ++i) {
        const RdsCol &col = set->cols[i];
        if (col.state & RDS_VALUE) memcpy(set->work_row + col.offset, row + col.offset, col_bytes(col));
    }
    if (last_state == nullptr) {
        put_u16(p, 1);
        p[2] = RDS_LAST | RDS_UNCHANGED;
        p += 3;
    } else {
        *last_state |= RDS_LAST;
    }
    return static_cast<uint32_t>(p - out);
}

int expand_row(RDS *set, const unsigned char *bytes, uint32_t length) {
    int n = walk_reduced_row(set, bytes, length, true);
    if (n > 0)
        for (int i = 0; i < set->nr_cols; ++i) set->cols[i].prev_state = set->cols[i].state;
    return n;
}

int check_reduced_row(const RDS *set, const unsigned char *bytes, uint32_t length) {
    return walk_reduced_row(const_cast<RDS *>(set), bytes, length, false);
}

}  // namespace rds

extern "C" void set_rdscol_state(RdsCol *col, int state) {
    if (col->state & state) return;
    col->state = static_cast<uint8_t>((col->state & 0xb8) | (state & 0xff));
}

extern "C" int rds_put_seq(RDS *set, const unsigned char *row) {
    if (set == nullptr) return -1;
    if (rds::is_indexed(set)) {
        QP_ILLEGAL_CONDITION();
        return -1;
    }
    if (set->position == INT32_MAX) return -1;
    if (rds::is_reduced(set)) {
        uint32_t n = rds::reduce_row(set, row, set->scratch);
        if (rds_write(set, set->offset, set->scratch, n) != 0) return -1;
        set->offset += n;
        set->size = set->offset;
        set->tot_entry = ++set->position;
        return 0;
    }
    if (rds::write_row(set, static_cast<uint32_t>(set->position), row) != 0) return -1;
    if (++set->position > set->tot_entry) set->tot_entry = set->position;
    return 0;
}

extern "C" int rds_start_get_seq(RDS *set) {
    if (set == nullptr) return -1;
    set->position = 0;
    set->offset = 0;
    if (rds::is_reduced(set)) {
        memset(set->work_row, 0, set->row_len);
        for (int i = 0; i < set->nr_cols; ++i) set->cols[i].state = set->cols[i].prev_state = RDS_VALUE;
    }
    return 0;
}

extern "C" int rds_get_eos(RDS *set) { return set == nullptr || set->position >= set->tot_entry; }

namespace {

// Copies stored row nr to row and restores its states (status sets).
int fetch_row(RDS *set, uint32_t nr, unsigned char *row) {
    const unsigned char *stored = rds::row_bytes(set, nr);
    if (stored == nullptr) return -1;
    if (set->flags & RDS_STATUS) {
        memcpy(set->work_row, stored + set->row_len, rds::status_bytes(set));
        rds::status_to_states(set, set->work_row);
    }
    memmove(row, stored, set->row_len);
    return 0;
}

}  // namespace

extern "C" int rds_get_seq(RDS *set, unsigned char *row) {
    if (set == nullptr) return -1;
    if (set->position >= set->tot_entry) return 1;
    if (rds::is_reduced(set)) {
        long n = rds_read_some(set, set->offset, set->scratch, set->max_row);
        if (n < 0) return -1;
        int used = rds::expand_row(set, set->scratch, static_cast<uint32_t>(n));
        if (used == 0) return 1;
        if (used < 0) {
            sql_error("Broken reduced row at offset %u", set->offset);
            return -1;
        }
        if (row != set->work_row) memcpy(row, set->work_row, set->row_len);
        set->offset += static_cast<uint32_t>(used);
        ++set->position;
        return 0;
    }
    uint32_t nr = static_cast<uint32_t>(set->position);
    if (rds::is_indexed(set)) {
        while (set->position < set->tot_entry && (nr = rds_index_at(set->index, set->position)) == RDS_DELETED)
            ++set->position;
        if (set->position >= set->tot_entry) return 1;
    }
    if (fetch_row(set, nr, row) != 0) return -1;
    ++set->position;
    return 0;
}

extern "C" int rds_get_idx(RDS *set, unsigned char *row, int nr) {
    if (set == nullptr || rds::is_reduced(set)) return -1;
    int32_t rows = rds::is_indexed(set) ? set->nr_rows : set->tot_entry;
    if (nr < 0 || nr >= rows) return -1;
    return fetch_row(set, static_cast<uint32_t>(nr), row);
}

extern "C" int rds_get_expand_row(RDS *set, unsigned char *row) {
    if (set == nullptr || !rds::is_reduced(set)) {
        QP_ILLEGAL_CONDITION();
        return -1;
    }
    if (set->tot_entry == 0)
        memset(row, 0, set->row_len);
    else
        memcpy(row, set->work_row, set->row_len);
    return 0;
}
