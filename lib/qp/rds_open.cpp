// Opening, resetting and closing result data sets, and the walks over a handle's list.
#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "qp/qp_trace.h"
#include "qp/rds_index.h"
#include "qp/rds_internal.h"

namespace {

// Creates result data sets, empties them for reuse and closes them. A set is one record plus
// separately allocated parts under one allocation id. rds_open checks the shape and sizes the
// buffers, and the other openers prepare arguments for it. The id decides ownership: one reserved
// here is freed on close, while a set under a caller's id keeps its record and can be linked into
// the caller's list, which the walks at the end reset or close.
constexpr long kIdGranule = 1024;
constexpr int kFreeable = MAL_ID | MAL_FREEABLE | MAL_ZERO;

void *alloc_in(MalId id, long size) { return mal_allocater(size, kFreeable, id); }

bool kind_is_known(int flags) {
    int kind = flags & RDS_KIND_MASK;
    return kind == RDS_REDUCED || kind == RDS_FIXED || kind == (RDS_FIXED | RDS_INDEXED);
}

// Frees what the set allocated besides its record (sets under a caller's id keep the record,
// so that the caller's list stays walkable until the id goes).
void free_parts(RDS *set) {
    // Runs before the page array is freed, because the set's pages are returned through it.
    rds::release_storage(set);
    rds_index_free(set->index);
    mal_free(set->pages);
    mal_free(set->scratch);
    mal_free(set->work_row);
    set->index = nullptr;
    set->pages = nullptr;
    set->scratch = nullptr;
    set->work_row = nullptr;
    set->page_slots = 0;
    set->tot_entry = set->position = 0;
    set->size = set->offset = 0;
}

}  // namespace

extern "C" RDS *rds_open(int max_row, int row_len, int nr_cols, const RdsCol *cols, MalId id, int flags, RDS **list) {
    if (max_row > RDS_MAX_ROW || row_len > RDS_MAX_ROW) {
        log_mesg(__FILE__, __LINE__, "rds", 0, "Rds size (%d,%d) exceeds internal limit (%d)\n", max_row, row_len,
                 RDS_MAX_ROW);
        return nullptr;
    }
    if (row_len <= 0 || nr_cols <= 0 || nr_cols > INT16_MAX || cols == nullptr) return nullptr;
    for (int i = 0; i < nr_cols; ++i) {
        int count = cols[i].count > 0 ? cols[i].count : 1;
        // A count of 0 stands for one element, and the last element must end inside the row:
        // offset 4, len 4 and count 3 need a row_len of at least 16.
        if (cols[i].offset + static_cast<long>(cols[i].len) * count > row_len) {
            sql_error("RdsId out of range: %d (nr_cols %d)\n", i + 1, nr_cols);
            return nullptr;
        }
    }
    if (!kind_is_known(flags)) qpdump(0, "Illegal flag for RDS: %o (%o)\n", flags & RDS_KIND_MASK, flags);
    // RDS_OWN_ID makes rds_close free the whole id, so the caller's bit is dropped and only an id
    // reserved below sets it.
    flags &= ~RDS_OWN_ID;
    MalId own = 0;
    if (id == 0) {
        if ((own = mal_reserve_id(0, kIdGranule, nullptr, "rds_open")) == 0) return nullptr;
        id = own;
        flags |= RDS_OWN_ID;
    }
    RDS *set = static_cast<RDS *>(alloc_in(id, sizeof(RDS)));
    bool ok = set != nullptr;
    if (ok) {
        set->mal_id = id;
        set->flags = flags;
        set->nr_cols = static_cast<int16_t>(nr_cols);
        set->row_len = static_cast<uint16_t>(row_len);
        set->page_slots = RDS_PAGE_SLOTS;
        int stored = row_len;
        if (rds::is_reduced(set)) stored = std::max(max_row, rds::largest_reduced_row(cols, nr_cols, row_len));
        // One status byte covers four columns: 5 columns take (5 + 3) / 4 = 2 bytes, so a 20-byte
        // row is stored in 22.
        if (flags & RDS_STATUS) stored = row_len + static_cast<int>(rds::status_bytes(set));
        ok = stored <= UINT16_MAX;
        set->max_row = static_cast<uint16_t>(stored);
        set->pages = static_cast<unsigned char **>(alloc_in(id, RDS_PAGE_SLOTS * sizeof(unsigned char *)));
        set->cols = static_cast<RdsCol *>(alloc_in(id, nr_cols * static_cast<long>(sizeof(RdsCol))));
        set->scratch = static_cast<unsigned char *>(alloc_in(id, std::max<long>(stored, rds::stride(set))));
        ok = ok && set->pages != nullptr && set->cols != nullptr && set->scratch != nullptr;
        // A reduced set keeps the last full row here, since a reduced row carries only the columns
        // that changed against it.
        if (rds::is_reduced(set)) ok = ok && (set->work_row = static_cast<unsigned char *>(alloc_in(id, row_len)));
        if (flags & RDS_STATUS)
            ok = ok && (set->work_row = static_cast<unsigned char *>(alloc_in(id, rds::status_bytes(set))));
        if (rds::is_indexed(set)) ok = ok && (set->index = rds_index_new(id)) != nullptr;
    }
    if (!ok) {
        if (set != nullptr) free_parts(set);
        if (own != 0)
            mal_free_id(own);
        else
            mal_free(set);
        kfx_errno = 501;
        return nullptr;
    }
    for (int i = 0; i < nr_cols; ++i) {
        set->cols[i] = cols[i];
        if (set->cols[i].count == 0) set->cols[i].count = 1;
        set->cols[i].state = RDS_VALUE;
        set->cols[i].prev_state = 0;
    }
    // Sets with their own id stay off the list: closing one directly frees its record and would
    // leave a dangling link.
    if (own == 0 && list != nullptr) {
        set->next = *list;
        *list = set;
    }
    return set;
}

extern "C" RDS *rds_open_io_rds(int row_len, int max_row, const RdsCol *cols, int nr_cols, MalId id, int flags,
                                RDS **list) {
    return rds_open(max_row, row_len, nr_cols, cols, id, flags | RDS_REDUCED, list);
}

// Opens a one-column set. With flag value 1 the type is already a column type and value 4 asks for
// an index; without it the type is an RDS_KIND_QP_ code and the set is indexed. Leaving value 2
// out makes the set constant.
extern "C" RDS *rds_open_set(int len, int type, int, int flags, MalId id, RDS **list) {
    bool indexed = true;
    if (flags & 1) {
        indexed = (flags & 4) != 0;
    } else if (type == RDS_KIND_QP_LONG) {
        type = RDS_LNG;
    } else if (type == RDS_KIND_QP_DOUBLE) {
        type = RDS_DBL;
    } else if (type == RDS_KIND_QP_STRING) {
        type = RDS_STR;
    } else {
        QP_ILLEGAL_CONDITION();
        return nullptr;
    }
    static const int natural[] = {0, 1, 2, 4, 4, 8};
    if (type >= RDS_CHR && type <= RDS_DBL) len = natural[type];
    if (type < RDS_CHR || type > RDS_VRAW || len <= 0) {
        QP_ILLEGAL_CONDITION();
        return nullptr;
    }
    RdsCol col{type, RDS_VALUE, 0, static_cast<uint16_t>(len), 0, 1};
    int set_flags = indexed ? RDS_FIXED | RDS_INDEXED : RDS_FIXED;
    if (!(flags & 2)) set_flags |= RDS_CONST;
    RDS *set = rds_open(len, len, 1, &col, id, set_flags, list);
    if (set == nullptr || !indexed) return set;
    set->order = static_cast<int16_t *>(alloc_in(set->mal_id, 2 * sizeof(int16_t)));
    if (set->order == nullptr) {
        kfx_errno = 501;
        // If rds_open linked the set, it is the head of the list and must come off before it is
        // closed.
        if (list != nullptr && *list == set) *list = set->next;
        rds_close(set);
        return nullptr;
    }
    // Column 1 ascending; the zeroed second element ends the order.
    set->order[0] = 1;
    return set;
}

extern "C" int rds_reset(RDS *set, int force) {
    if (set == nullptr) return -1;
    if ((set->tot_entry == 0 && set->size == 0) || ((set->flags & RDS_CONST) && !force)) return 0;
    rds::release_storage(set);
    set->tot_entry = set->position = 0;
    set->size = set->offset = 0;
    // Physical row numbers start again at 0, which agrees with the index only because that is
    // cleared below too.
    set->nr_rows = set->nr_deleted = 0;
    if (set->work_row != nullptr)
        memset(set->work_row, 0, rds::is_reduced(set) ? set->row_len : rds::status_bytes(set));
    if (set->index != nullptr) rds_index_clear(set->index);
    return 0;
}

// Does not unlink the set. One with its own id is gone afterwards, record included; under a
// caller's id an empty record remains.
extern "C" int rds_close(RDS *set) {
    if (set == nullptr) return -1;
    free_parts(set);
    if (set->flags & RDS_OWN_ID) mal_free_id(set->mal_id);
    return 0;
}

extern "C" void rds_reset_all(RDS *list) {
    for (RDS *set = list; set != nullptr; set = set->next) rds_reset(set, 0);
}

namespace {

// Unlinks and closes the sets of *list that pick chooses.
template <typename Pick>
void close_picked(RDS **list, Pick pick) {
    RDS **link = list;
    while (*link != nullptr) {
        RDS *set = *link;
        if (!pick(set)) {
            link = &set->next;
            continue;
        }
        *link = set->next;
        // The set is already out of the chain here, because the close may free the record that
        // holds next.
        set->next = nullptr;
        rds_close(set);
    }
}

}  // namespace

extern "C" void rds_close_all(RDS **list) {
    close_picked(list, [](const RDS *) { return true; });
}

extern "C" void rds_close_all_non_const(RDS **list) {
    close_picked(list, [](const RDS *set) { return !(set->flags & RDS_CONST); });
}

// Has to run while the id's records still exist, as the walk reads each set's mal_id and next.
extern "C" void rds_drop_mal_id(RDS **list, MalId id) {
    close_picked(list, [id](const RDS *set) { return set->mal_id == id; });
}
