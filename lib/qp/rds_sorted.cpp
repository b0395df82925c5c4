// Sorted sets: row comparison, the binary search over the index, indexed inserts, sorted and
// unique puts, rewrites and deletes of index entries.
#include <cmath>
#include <cstdio>

#include "mb/uxs_compare.h"
#include "qp/qp_trace.h"
#include "qp/rds_index.h"
#include "qp/rds_internal.h"

namespace {

// Keeps the rows of an indexed set in sort order by moving index entries instead of stored rows. A
// sorted put runs the binary search, which orders rows by short integer keys where it can and by
// rds_compare otherwise, and then passes the position found to rds_put_idx. That writes the row at
// the next physical place and inserts an entry for it. Deletes either mark an entry, to be swept
// later by rds_cleanup, or erase it at once. Marked entries make a search fail when it probes
// them, so sweep before searching or putting in order.
template <typename T>
int order_of(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Raw bytes and strings compare as one block over all elements, numbers element by element until
// two differ. Only the sign of the result counts. An unknown type is reported and compares as
// equal.
int compare_values(const RdsCol &col, const unsigned char *a, const unsigned char *b) {
    int bytes = col.len * col.count;
    switch (col.type) {
        case RDS_RAW:
        case RDS_VRAW:
            return memcmp(a, b, bytes);
        case RDS_STR:
        case RDS_VSTR:
            return UxsStringNNCmpWithPadding(a, b, bytes, bytes);
        case RDS_CHR:
        case RDS_SHT:
        case RDS_LNG:
        case RDS_FLT:
        case RDS_DBL:
            break;
        default:
            sql_error("Unknown type %d in rds_compare_col", col.type);
            return 0;
    }
    for (int e = 0, at = 0; e < col.count; ++e, at += col.len) {
        int r = 0;
        switch (col.type) {
            case RDS_CHR:
                r = order_of(a[at], b[at]);
                break;
            case RDS_SHT:
                r = order_of(static_cast<int16_t>(rds::get_u16(a + at)), static_cast<int16_t>(rds::get_u16(b + at)));
                break;
            case RDS_LNG:
                r = order_of(static_cast<int32_t>(rds::get_u32(a + at)), static_cast<int32_t>(rds::get_u32(b + at)));
                break;
            case RDS_FLT:
                r = order_of(rds::get_real(RDS_FLT, a + at), rds::get_real(RDS_FLT, b + at));
                break;
            default:
                r = order_of(rds::get_real(RDS_DBL, a + at), rds::get_real(RDS_DBL, b + at));
                break;
        }
        if (r != 0) return r;
    }
    return 0;
}

int compare_col(const RDS *set, int col, const unsigned char *a, const unsigned char *b, const unsigned char *sa,
                const unsigned char *sb) {
    if (sa != nullptr && sb != nullptr) {
        int ca = rds::get_status(sa, col);
        int cb = rds::get_status(sb, col);
        // Status outranks value: the codes run value, unref, clear, null, so in ascending order
        // nulls follow all values. Two columns with the same status other than value are equal,
        // whatever bytes they hold.
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca != rds::kStatusValue) return 0;
    }
    const RdsCol &c = set->cols[col];
    return compare_values(c, a + c.offset, b + c.offset);
}

}  // namespace

namespace rds {

bool abbreviates(const RDS *set, const int16_t *order) {
    // The order must be the set's own array, not merely an equal one, because the stored keys were
    // built from set->order. Status sets are out since a status would have to sort ahead of the
    // value.
    if (order == nullptr || order != set->order || order[0] == 0 || !is_indexed(set) || (set->flags & RDS_STATUS))
        return false;
    int col = order[0] < 0 ? -order[0] : order[0];
    if (col > set->nr_cols) return false;
    const RdsCol &c = set->cols[col - 1];
    return c.count == 1 && (c.type == RDS_CHR || c.type == RDS_SHT || c.type == RDS_LNG);
}

uint32_t abbreviate(const RDS *set, const unsigned char *row) {
    if (!abbreviates(set, set->order)) return 0;
    const RdsCol &c = set->cols[(set->order[0] < 0 ? -set->order[0] : set->order[0]) - 1];
    const unsigned char *p = row + c.offset;
    // Flipping the sign bit makes unsigned comparison follow signed order: as RDS_SHT, -1 becomes
    // 0x7fff and 1 becomes 0x8001. For a descending column the complement turns this round, so the
    // index itself can stay ascending by key.
    uint32_t key = c.type == RDS_CHR ? p[0] : c.type == RDS_SHT ? get_u16(p) ^ 0x8000u : get_u32(p) ^ 0x80000000u;
    return set->order[0] < 0 ? ~key : key;
}

}  // namespace rds

namespace {

// The search of rds_srch and rds_stat_srch; status null compares values only. work, when
// given, receives the last row compared. Without a sort order whole rows compare.
int search(RDS *set, const unsigned char *row, const unsigned char *status, int *pos, unsigned char *work,
           const int16_t *order) {
    if (order == nullptr) order = set->order;
    if (set->tot_entry == 0) {
        *pos = 0;
        return 0;
    }
    int32_t low = 0;
    int32_t high = set->tot_entry - 1;
    int32_t mid = 0;
    int cmp = 0;
    // Rows whose abbreviated keys differ are ordered without reading them.
    bool abbreviated = rds::abbreviates(set, order);
    uint32_t key = abbreviated ? rds::abbreviate(set, row) : 0;
    // The entries of the row's key lie in [first, end): probes outside order by position
    // alone, so only probes inside read rows (none when the key is the whole sort order).
    int32_t first = -1;
    // With deleted entries present, or when no bound is available, first stays negative and the
    // loop looks up an entry at each probe.
    int32_t end = -1;
    if (abbreviated && set->nr_deleted == 0 && (first = rds_index_bound(set->index, key, false)) >= 0)
        end = rds_index_bound(set->index, key, true);
    bool key_decides = first >= 0 && order[1] == 0;
    uint32_t nr = 0;
    const unsigned char *stored = nullptr;
    while (low <= high) {
        mid = low + (high - low) / 2;
        stored = nullptr;
        // For keys 10, 20, 30 and a row of key 20 the range is [1, 2), and the probe at 1 matches.
        // Key 25 gives the empty range [2, 2), which steers the search to position 2.
        if (first >= 0 && (mid < first || mid >= end || key_decides)) {
            cmp = mid < first ? 1 : mid >= end ? -1 : 0;
            // Marks the entry as not looked up; the copy into work fetches its number later if
            // needed.
            nr = RDS_DELETED;
            if (cmp == 0) break;
            if (cmp < 0)
                high = mid - 1;
            else
                low = mid + 1;
            continue;
        }
        uint32_t entry_key = 0;
        // Without an index the position is the physical row number, so the rows must already be
        // stored in the order searched.
        nr = rds::is_indexed(set) ? rds_index_get(set->index, mid, &entry_key) : static_cast<uint32_t>(mid);
        if (nr == RDS_DELETED) return -1;
        if (abbreviated && key != entry_key) {
            cmp = key < entry_key ? -1 : 1;
        } else {
            // Equal keys settle only the first sort column, so the full comparison has to read the
            // row.
            if ((stored = rds::row_bytes(set, nr)) == nullptr) return -1;
            cmp = rds_compare(set, row, stored, order, status, status != nullptr ? stored + set->row_len : nullptr);
        }
        if (cmp == 0) break;
        if (cmp < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    // The caller gets the last row probed even when nothing matched. If keys alone decided that
    // probe, the row has not been read yet and is fetched now.
    if (work != nullptr) {
        if (nr == RDS_DELETED) nr = rds_index_at(set->index, mid);
        if (stored == nullptr && (stored = rds::row_bytes(set, nr)) == nullptr) return -1;
        memmove(work, stored, set->row_len);
    }
    *pos = mid + (cmp > 0 ? 1 : 0);
    // Returns 1 with the position of an equal row, not necessarily the first, or 0 with the insert
    // position. Searching 25 in 10, 20, 30 probes 1, then 2, and ends below 30 at position 2.
    return cmp == 0 ? 1 : 0;
}

// The status bytes of the column states, for searching a new row of a status set.
const unsigned char *new_row_status(RDS *set, unsigned char *buffer) {
    if (!(set->flags & RDS_STATUS)) return nullptr;
    rds::states_to_status(set, buffer);
    return buffer;
}

bool require_indexed(const RDS *set) {
    if (set != nullptr && rds::is_indexed(set)) return true;
    QP_ILLEGAL_CONDITION();
    return false;
}

// Inserts at the position the sort order gives; unique leaves an equal row alone. Without an
// sort order (an IN subquery's set) unique puts compare whole rows, as searches do.
int put_sorted(RDS *set, const unsigned char *row, bool unique) {
    if (!require_indexed(set)) return -1;
    if (set->order == nullptr && !unique) {
        QP_ILLEGAL_CONDITION();
        return rds_put_idx(set, row, set->tot_entry, 0);
    }
    unsigned char status[RDS_MAX_ROW / 4 + 1];
    int pos;
    int found = search(set, row, new_row_status(set, status), &pos, nullptr, set->order);
    if (found < 0) return -1;
    // A duplicate under unique counts as success, so only tot_entry shows whether a row was added.
    // Otherwise the new row goes in just before the equal one found.
    if (found == 1 && unique) return 0;
    return rds_put_idx(set, row, pos, 0);
}

}  // namespace

// An order lists 1-based column numbers, negative for descending, and ends with 0: {2, -1, 0}
// sorts by column 2 ascending, then column 1 descending. Without an order all columns compare
// ascending.
extern "C" int rds_compare(const RDS *set, const unsigned char *a, const unsigned char *b, const int16_t *order,
                           const unsigned char *status_a, const unsigned char *status_b) {
    if (order == nullptr) {
        for (int col = 0; col < set->nr_cols; ++col) {
            int r = compare_col(set, col, a, b, status_a, status_b);
            if (r != 0) return r;
        }
        return 0;
    }
    for (; *order != 0; ++order) {
        int col = *order < 0 ? -*order : *order;
        if (col > set->nr_cols) {
            sql_error("RdsId out of range: %d (nr_cols %d)\n", col, set->nr_cols);
            continue;
        }
        int r = compare_col(set, col - 1, a, b, status_a, status_b);
        // The reversal covers statuses too, so a descending column puts nulls first.
        if (r != 0) return *order < 0 ? -r : r;
    }
    return 0;
}

extern "C" int rds_srch(RDS *set, const unsigned char *row, int *pos, unsigned char *work, const int16_t *order) {
    if (set == nullptr || rds::is_reduced(set)) return -1;
    return search(set, row, nullptr, pos, work, order);
}

extern "C" int rds_stat_srch(RDS *set, const unsigned char *row, int *pos, unsigned char *work,
                             const unsigned char *row_status, const int16_t *order) {
    if (set == nullptr || rds::is_reduced(set)) return -1;
    unsigned char status[RDS_MAX_ROW / 4 + 1];
    // The default status comes from the current column states, which reading a row of a status set
    // overwrites.
    if (row_status == nullptr) row_status = new_row_status(set, status);
    return search(set, row, (set->flags & RDS_STATUS) ? row_status : nullptr, pos, work, order);
}

extern "C" int rds_put_idx(RDS *set, const unsigned char *row, int idx, int replace) {
    if (!require_indexed(set)) return -1;
    if (idx < 0 || idx > set->tot_entry || (replace && idx == set->tot_entry)) {
        sql_error("InsIdx too large (rds->tot_entry %d ins_idx %d)\n", set->tot_entry, idx);
        return -1;
    }
    if (replace) {
        uint32_t nr = rds_index_at(set->index, idx);
        if (nr == RDS_DELETED || rds::write_row(set, nr, row) != 0) return -1;
        // The key must follow the new bytes or later searches go astray. The entry itself does not
        // move, so the caller must keep the row in order.
        rds_index_set_abbrev(set->index, idx, rds::abbreviate(set, row));
        return 0;
    }
    if (set->nr_rows == INT32_MAX) return -1;
    // A new row takes the next physical place; places of deleted entries keep their bytes.
    uint32_t nr = static_cast<uint32_t>(set->nr_rows);
    // nr_rows advances only after both steps succeed, so a place written before a failed index
    // insert is used again.
    if (rds::write_row(set, nr, row) != 0 || rds_index_insert(set->index, idx, nr, rds::abbreviate(set, row)) != 0)
        return -1;
    ++set->nr_rows;
    ++set->tot_entry;
    // After a run of inserts into a new set the position stands at the end; rds_start_get_seq must
    // precede reading.
    ++set->position;
    return 0;
}

// Ignores the sort order, so later searches work only if the row really belongs first.
extern "C" int rds_put_first(RDS *set, const unsigned char *row) { return rds_put_idx(set, row, 0, 0); }

extern "C" int rds_put_order(RDS *set, const unsigned char *row) { return put_sorted(set, row, false); }

extern "C" int rds_put_unique(RDS *set, const unsigned char *row) { return put_sorted(set, row, true); }

extern "C" int rds_put_unique_value(RDS *set, const unsigned char *row) {
    if (set == nullptr) return -1;
    // Without status bytes a missing value cannot be stored, so such a row is skipped and reported
    // as success.
    if (!(set->flags & RDS_STATUS) && !(set->cols[0].state & RDS_VALUE)) return 0;
    return put_sorted(set, row, true);
}

extern "C" int rds_put_back(RDS *set, const unsigned char *row) {
    if (!require_indexed(set) || set->position < 1 || set->position > set->tot_entry) return -1;
    // rds_get_seq leaves the position one past the row it returned, hence the - 1.
    return rds_put_idx(set, row, set->position - 1, 1);
}

extern "C" int rds_del_curr(RDS *set) {
    if (!require_indexed(set) || set->position < 1 || set->position > set->tot_entry) return -1;
    if (rds_index_at(set->index, set->position - 1) == RDS_DELETED) return 0;
    // Marking keeps every later entry in place, so a sequential read can go on; rds_get_seq skips
    // the mark.
    rds_index_set(set->index, set->position - 1, RDS_DELETED);
    ++set->nr_deleted;
    return 0;
}

extern "C" int rds_del_idx(RDS *set, int idx) {
    if (!require_indexed(set)) return -1;
    if (idx < 0 || idx >= set->tot_entry) {
        sql_error("InsIdx too large (rds->tot_entry %d ins_idx %d)\n", set->tot_entry, idx);
        return -1;
    }
    if (rds_index_erase(set->index, idx) == RDS_DELETED) --set->nr_deleted;
    --set->tot_entry;
    // Keeps the next row to read the same: with position 3, erasing entry 1 makes it 2.
    if (idx < set->position) --set->position;
    return 0;
}

extern "C" int rds_cleanup(RDS *set) {
    if (!require_indexed(set)) return -1;
    // Going from the end, an erase shifts only entries already visited. Row bytes stay where they
    // are.
    for (int32_t pos = set->tot_entry - 1; pos >= 0 && set->nr_deleted > 0; --pos) {
        if (rds_index_at(set->index, pos) != RDS_DELETED) continue;
        rds_index_erase(set->index, pos);
        --set->nr_deleted;
        --set->tot_entry;
        if (pos < set->position) --set->position;
    }
    return 0;
}

// The wide result keeps -1 apart from row numbers; a marked entry yields RDS_DELETED.
extern "C" int64_t rds_index_entry(const RDS *set, int idx) {
    if (set == nullptr || !rds::is_indexed(set) || idx < 0 || idx >= set->tot_entry) return -1;
    return rds_index_at(set->index, idx);
}
