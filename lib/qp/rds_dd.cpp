// Sets shaped by the data dictionary: column types from DD columns, and the database client's
// buffers of row updates and reference-count changes.
#include <algorithm>

#include "al_1/kfx_errno.h"
#include "qp/qp_trace.h"
#include "qp/rds_internal.h"
#include "qpd/dd_access.h"

namespace {

constexpr int kRefcountCounters = 2;
constexpr long kIdGranule = 1024;

}  // namespace

// The DD size covers all elements, so a string column of size 80 and depth 4 has elements of 20
// bytes. Numeric types take their fixed length instead and ignore the size.
extern "C" int make_rds_from_dd(RdsCol *col, const _dd_column *dd_col, int offset, int forced_type) {
    int type = forced_type > 0 ? forced_type : dd_col->type;
    int count = std::max<int>(dd_col->dept, 1);
    int element = dd_col->size / count;
    bool terminated = (dd_col->flags & DDC_MULA) != 0;
    *col = RdsCol{};
    switch (type) {
        case DD_BYTE:
        case DD_ENUM:
            *col = RdsCol{RDS_CHR, 0, 0, 1, 0, 0};
            break;
        case DD_INT16:
            *col = RdsCol{RDS_SHT, 0, 0, 2, 0, 0};
            break;
        case DD_INT32:
        case DD_DATE:
        case DD_UTC:
        case DD_LONG_U:
        case DD_LONG_V:
        case DD_SET:
            *col = RdsCol{RDS_LNG, 0, 0, 4, 0, 0};
            break;
        case DD_FLOAT:
            *col = RdsCol{RDS_FLT, 0, 0, 4, 0, 0};
            break;
        case DD_DOUBLE:
            *col = RdsCol{RDS_DBL, 0, 0, 8, 0, 0};
            break;
        case DD_STRING:
        case DD_MBSTRING:
        case DD_BLOB:
            // Only a single string of at least 9 bytes without a status byte becomes RDS_VSTR; one
            // of 8 bytes stays fixed.
            col->type = count == 1 && !terminated && element >= 9 ? RDS_VSTR : RDS_STR;
            // A multi-language element already ends in its status byte.
            col->len = static_cast<uint16_t>(element);
            break;
        case DD_RAW:
            col->type = count == 1 && element > 8 ? RDS_VRAW : RDS_RAW;
            col->len = static_cast<uint16_t>(element);
            break;
        default:
            QP_ILLEGAL_CONDITION();
            return -1;
    }
    // Catches strings and raw columns whose size is 0 or smaller than their depth.
    if (col->len == 0) return -1;
    col->state = RDS_VALUE;
    col->offset = static_cast<uint16_t>(offset);
    col->count = static_cast<uint16_t>(count);
    return col->len * count;
}

extern "C" int map_dbv_func_to_rds(int func) {
    // Indexed by the view function. 0, 8 and 9 give 0, and -1 is returned only outside 0 to 10.
    static const int map[] = {0, RDS_MIN, RDS_MAX, RDS_SUM_LONG, RDS_SUM_DBL, RDS_AVG_LONG, RDS_AVG_DBL, RDS_COUNT,
                              0, 0,       10};
    if (func < 0 || func >= static_cast<int>(sizeof map / sizeof map[0])) return -1;
    return map[func];
}

extern "C" RDS *rds_open_update_actions(const _dd_table *table, RdsColMap **map, int *map_count) {
    if (table == nullptr) return nullptr;
    _dd_column **stored = sort_columns_by_offset(table, nullptr);
    if (stored == nullptr) {
        kfx_errno = 501;
        return nullptr;
    }
    int n = get_nr_columns(stored);
    RdsCol *cols = static_cast<RdsCol *>(
        mal_allocater((n + 3) * static_cast<long>(sizeof(RdsCol)), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
    // The extra entry stays zero and ends the map for the caller.
    RdsColMap *entries = static_cast<RdsColMap *>(
        mal_allocater((n + 1) * static_cast<long>(sizeof(RdsColMap)), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
    RDS *set = nullptr;
    if (cols != nullptr && entries != nullptr) {
        // A start value only: the loop raises it when a column ends later. With real_len 100 it is
        // 112, and a column of 8 bytes at DD offset 96 makes it 116.
        int row_len = RDS_ACTION_FIELDS + table->real_len;
        for (int i = 0; i < 3; ++i) cols[i] = RdsCol{RDS_LNG, RDS_VALUE, 0, 4, static_cast<uint16_t>(4 * i), 1};
        bool ok = true;
        for (int i = 0; i < n && ok; ++i) {
            int bytes = make_rds_from_dd(&cols[i + 3], stored[i], RDS_ACTION_FIELDS + stored[i]->offset, 0);
            ok = bytes > 0;
            row_len = std::max(row_len, RDS_ACTION_FIELDS + stored[i]->offset + bytes);
            entries[i] = RdsColMap{stored[i], i + 3};
        }
        if (ok) {
            int max_row = rds::largest_reduced_row(cols, n + 3, row_len);
            // Id 0 makes the set reserve an id of its own.
            set = rds_open_io_rds(row_len, max_row, cols, n + 3, 0, RDS_GROW_MEMORY, nullptr);
        }
    }
    // rds_open copies the columns, so both work arrays go on success and failure alike. The map is
    // freed only on failure; otherwise it passes to the caller.
    mal_free(stored);
    mal_free(cols);
    if (set == nullptr) {
        mal_free(entries);
        return nullptr;
    }
    *map = entries;
    *map_count = n + 1;
    return set;
}

extern "C" RDS *rds_open_refcount_actions(const _dd_table *table) {
    if (table == nullptr) return nullptr;
    _dd_column **key = list_index_columns(table, 1, nullptr);
    if (key == nullptr) return nullptr;
    int n = get_nr_columns(key);
    int nr_cols = n + kRefcountCounters;
    RdsCol *cols = static_cast<RdsCol *>(
        mal_allocater(nr_cols * static_cast<long>(sizeof(RdsCol)), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
    RDS *set = nullptr;
    if (cols != nullptr && n > 0) {
        int offset = 0;
        int row_len = 0;
        bool ok = true;
        for (int i = 0; i < n && ok; ++i) {
            int bytes = make_rds_from_dd(&cols[i], key[i], offset, 0);
            ok = bytes > 0;
            row_len = std::max(row_len, offset + bytes);
            offset += key[i]->size;  // packed as kfx_extract_key packs the key
        }
        // The counters start behind both the packed key and the last column's end. Keys of 4 and
        // 10 bytes lie at 0 and 4, the counters at 14 and 18, and the row takes 22 bytes.
        offset = std::max(offset, row_len);
        for (int i = 0; i < kRefcountCounters; ++i)
            cols[n + i] = RdsCol{RDS_LNG, RDS_VALUE, 0, 4, static_cast<uint16_t>(offset + 4 * i), 1};
        row_len = offset + 4 * kRefcountCounters;
        // The id is reserved here, so it must be freed by hand when rds_open fails. Once the set
        // exists, RDS_OWN_ID hands that duty to rds_close.
        MalId id = ok ? mal_reserve_id(0, kIdGranule, nullptr, "rds_open_refcount") : 0;
        if (id != 0 &&
            (set = rds_open(row_len, row_len, nr_cols, cols, id, RDS_FIXED | RDS_INDEXED, nullptr)) == nullptr)
            mal_free_id(id);
        if (set != nullptr) set->flags |= RDS_OWN_ID;
    }
    mal_free(cols);
    mal_free(key);
    if (set == nullptr) return nullptr;
    // The sort key and the group columns are the key columns ascending; the counters group.
    set->order = static_cast<int16_t *>(
        mal_allocater((n + 1) * static_cast<long>(sizeof(int16_t)), MAL_ID | MAL_ZERO, set->mal_id));
    set->group = static_cast<RdsGroupSpec *>(mal_allocater(sizeof(RdsGroupSpec), MAL_ID | MAL_ZERO, set->mal_id));
    RdsAggr *aggr =
        static_cast<RdsAggr *>(mal_allocater(kRefcountCounters * sizeof(RdsAggr), MAL_ID | MAL_ZERO, set->mal_id));
    // All three lie under the set's id, so closing the set frees whichever were allocated.
    // kfx_errno is set after rds_close, which might change it.
    if (set->order == nullptr || set->group == nullptr || aggr == nullptr) {
        rds_close(set);
        kfx_errno = 501;
        return nullptr;
    }
    // Order entries count columns from 1 and the zeroed last entry ends the list: two key columns
    // give 1, 2, 0.
    for (int i = 0; i < n; ++i) set->order[i] = static_cast<int16_t>(i + 1);
    // Aggregate columns count from 0, unlike the sort key, so with two key columns the counters
    // are 2 and 3.
    aggr[0] = RdsAggr{static_cast<int16_t>(n), RDS_REFCNTD};
    aggr[1] = RdsAggr{static_cast<int16_t>(n + 1), RDS_REFCNTU};
    // Sort key and group list are the same array, so a change to one changes the other. Rows equal
    // in the sort order thus belong to one group.
    set->group->group_cols = set->order;
    set->group->nr_aggr = kRefcountCounters;
    set->group->aggr = aggr;
    return set;
}
