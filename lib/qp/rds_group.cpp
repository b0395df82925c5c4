// Grouped sets: merging a row into its group (aggregates, reference counters) or inserting it
// as a new group.
#include <cstdio>

#include "al_1/kfx_errno.h"
#include "qp/qp_trace.h"
#include "qp/rds_index.h"
#include "qp/rds_internal.h"

namespace {

// Keeps one row per group in an indexed set. rds_put_group looks for the group of the incoming
// row; on a hit it copies the stored row, lets rds_upd_group fold the new row into the copy, and
// writes it back only if something changed. Otherwise it sets the first counter values and inserts
// the row. The update helpers share one result code, 1 for changed, 0 for unchanged and -1 for
// failure, which decides whether anything is written.
constexpr int kOutOfRange = 205;

int32_t get_i32(const unsigned char *p) { return static_cast<int32_t>(rds::get_u32(p)); }
void put_i32(unsigned char *p, int64_t v) { rds::put_u32(p, static_cast<uint32_t>(static_cast<int32_t>(v))); }

int out_of_range() {
    kfx_errno = kOutOfRange;
    sql_error("Out of range");
    return -1;
}

// A 4-byte counter or sum moved by delta: 1 changed, 0 unchanged, -1 out of range.
int add_i32(unsigned char *p, int64_t delta) {
    if (delta == 0) return 0;
    // Summed in 64 bits so that an overflow shows before anything is stored: 2147483647 plus 1 is
    // refused and the old bytes stay.
    int64_t sum = int64_t{get_i32(p)} + delta;
    if (sum < INT32_MIN || sum > INT32_MAX) return out_of_range();
    put_i32(p, sum);
    return 1;
}

// A reference counter by its three action bits: 1 adds 2, 2 subtracts 2, 3 sets 1.
int update_counter(unsigned char *p, int bits) {
    switch (bits) {
        case 1:
            return add_i32(p, 2);
        case 2:
            return add_i32(p, -2);
        case 3:
            if (get_i32(p) == 1) return 0;
            put_i32(p, 1);
            return 1;
        default:
            return 0;
    }
}

// The first value of a new group's counter by the action bits.
int64_t initial_counter(int32_t value, int bits) {
    // Unlike update_counter, this scales the row's own number: a value of 3 starts at 6, -6 or 7
    // for bits 1, 2 or 3. The result is 64 bits wide so that rds_put_group can test its range.
    switch (bits) {
        case 1:
            return 2 * int64_t{value};
        case 2:
            return -2 * int64_t{value};
        case 3:
            return 2 * int64_t{value} + 1;
        default:
            return 0;
    }
}

// One action serves both counters: RDS_REFCNTD takes the low three bits, the other the next three.
// Action 17 gives 1 for the first, which adds 2, and 2 for the second, which subtracts 2.
int counter_bits(int func, int action) { return func == RDS_REFCNTD ? action & 7 : (action >> 3) & 7; }

bool is_string(int32_t type) { return type == RDS_STR || type == RDS_VSTR; }

int update_extreme(const RDS *set, const RdsCol &col, int func, const unsigned char *from, unsigned char *to) {
    if (col.type == RDS_RAW || col.type == RDS_VRAW || col.type < RDS_CHR || col.type > RDS_VRAW) {
        sql_error("Illegal type in upd_group (%d)", col.type);
        return 0;
    }
    // A one-column order list for rds_compare: columns count from 1 and a zero ends the list. col
    // must refer into set->cols, or the subtraction yields no column number.
    int16_t order[2] = {0, 0};
    order[0] = static_cast<int16_t>(&col - set->cols + 1);
    int r = rds_compare(set, from, to, order, nullptr, nullptr);
    if ((func == RDS_MIN && r >= 0) || (func == RDS_MAX && r <= 0)) return 0;
    memcpy(to + col.offset, from + col.offset, static_cast<size_t>(col.len) * col.count);
    return 1;
}

// Averages are added up just like sums; nothing is divided here. Long sums go through the range
// check of add_i32. A column type that does not match the function is reported and counts as
// unchanged, so the other aggregates still run.
int update_sum(const RdsCol &col, int func, const unsigned char *from, unsigned char *to) {
    if (is_string(col.type)) {
        qpdump(0, "Illegal function for strings\n");
        return 0;
    }
    bool long_sum = func == RDS_SUM_LONG || func == RDS_AVG_LONG;
    if (long_sum && col.type == RDS_LNG) return add_i32(to, get_i32(from));
    if (!long_sum && (col.type == RDS_DBL || col.type == RDS_FLT)) {
        double addend = rds::get_real(col.type, from);
        if (addend == 0) return 0;
        rds::put_real(col.type, to, rds::get_real(col.type, to) + addend);
        return 1;
    }
    sql_error("Illegal type in upd_group (%d)", col.type);
    return 0;
}

// Without group columns the whole set is a single group, so two rows match whatever they hold.
bool group_cols_equal(const RDS *set, const unsigned char *a, const unsigned char *b) {
    return set->group->group_cols == nullptr || rds_compare(set, a, b, set->group->group_cols, nullptr, nullptr) == 0;
}

}  // namespace

// On failure group_row may already hold some updated aggregates, so callers should pass a copy, as
// rds_put_group does.
extern "C" int rds_upd_group(RDS *set, const unsigned char *row, unsigned char *group_row, int action) {
    if (set == nullptr || set->group == nullptr) return -1;
    int changed = 0;
    for (int i = 0; i < set->group->nr_aggr; ++i) {
        const RdsAggr &aggr = set->group->aggr[i];
        if (aggr.col < 0 || aggr.col >= set->nr_cols) {
            sql_error("RdsId out of range: %d (nr_cols %d)\n", aggr.col, set->nr_cols);
            continue;
        }
        const RdsCol &col = set->cols[aggr.col];
        const unsigned char *from = row + col.offset;
        unsigned char *to = group_row + col.offset;
        int r = 0;
        switch (aggr.func) {
            case RDS_COUNT:
                r = add_i32(to, 1);
                break;
            case RDS_MIN:
            case RDS_MAX:
                r = update_extreme(set, col, aggr.func, row, group_row);
                break;
            case RDS_SUM_LONG:
            case RDS_AVG_LONG:
            case RDS_SUM_DBL:
            case RDS_AVG_DBL:
                r = update_sum(col, aggr.func, from, to);
                break;
            case RDS_REFCNTD:
            case RDS_REFCNTU:
                r = update_counter(to, counter_bits(aggr.func, action));
                break;
            default:
                sql_error("Illegal function in upd_group (%d)", aggr.func);
                break;
        }
        if (r < 0) return -1;
        changed |= r;
    }
    return changed;
}

extern "C" int rds_put_group(RDS *set, const unsigned char *row, int action) {
    if (set == nullptr || !rds::is_indexed(set) || set->group == nullptr) {
        QP_ILLEGAL_CONDITION();
        return -1;
    }
    // Static, so calls must not overlap; each one that gets as far as filling it overwrites the
    // last row.
    static unsigned char group_row[RDS_MAX_ROW];
    int pos = 0;
    int found = 0;
    const unsigned char *stored = nullptr;
    if (set->group->group_cols == nullptr) {
        found = set->tot_entry > 0;
    } else {
        const int16_t *order = set->order != nullptr ? set->order : set->group->group_cols;
        found = rds_srch(set, row, &pos, nullptr, order);
        if (found < 0) return -1;
    }
    if (found) {
        uint32_t nr = rds_index_at(set->index, pos);
        if (nr == RDS_DELETED || (stored = rds::row_bytes(set, nr)) == nullptr) return -1;
        // The search may have gone by set->order instead of the group columns, so a hit is
        // confirmed on the latter. If they differ, the row goes in at pos as a new group.
        found = group_cols_equal(set, row, stored);
    }
    if (found) {
        uint32_t nr = rds_index_at(set->index, pos);
        memcpy(group_row, stored, set->row_len);
        int changed = rds_upd_group(set, row, group_row, action);
        if (changed <= 0) return changed;
        // The stored status stays: only the row bytes change.
        if (rds_write(set, static_cast<uint32_t>(uint64_t{nr} * rds::stride(set)), group_row, set->row_len) != 0)
            return -1;
        // An updated aggregate may change the abbreviated key. The entry keeps its position, and
        // rds_index_set_abbrev marks the index as unordered if the new key no longer fits between
        // its neighbours.
        rds_index_set_abbrev(set->index, pos, rds::abbreviate(set, group_row));
        return 0;
    }
    // Minimum, maximum and sum columns start with the row's own values; only counts and reference
    // counters need a first value worked out.
    memcpy(group_row, row, set->row_len);
    for (int i = 0; i < set->group->nr_aggr; ++i) {
        const RdsAggr &aggr = set->group->aggr[i];
        if (aggr.col < 0 || aggr.col >= set->nr_cols) continue;
        unsigned char *value = group_row + set->cols[aggr.col].offset;
        if (aggr.func == RDS_COUNT) {
            put_i32(value, 1);
        } else if (aggr.func == RDS_REFCNTD || aggr.func == RDS_REFCNTU) {
            int64_t first = initial_counter(get_i32(value), counter_bits(aggr.func, action));
            if (first < INT32_MIN || first > INT32_MAX) return out_of_range();
            put_i32(value, first);
        }
    }
    return rds_put_idx(set, group_row, pos, 0);
}

extern "C" const char *rds_group_func(int func) {
    static const char *const names[] = {"MIN",      "MAX",      "COUNT",   "SUM(long)", "AVG(long)",
                                        "SUM(dbl)", "AVG(dbl)", "REFCNTD", "REFCNTU"};
    if (func < RDS_MIN || func > RDS_REFCNTU) return "Unknown RDS function";
    // Codes count from 1 and the names follow their order, so a new code needs its name at the
    // matching place.
    return names[func - 1];
}
