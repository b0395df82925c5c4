// The row-action flow: the company, the current-row and lock preconditions, the dispatch to
// the write paths and reads, ignored errors, the copy back and the cursor flags.

#include <cstdio>
#include <cstring>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/log_suppression.h"
#include "dbc/dbc_layers.h"
#include "dbc/dbc_trace.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_convert.h"
#include "dbc/kfx_dlock.h"
#include "dbc/kfx_domain.h"
#include "dbc/kfx_locklog.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table.h"
#include "dbc/kfx_updates.h"
#include "qpd/qpd.h"

namespace {

// Runs one row action from the client's handle down to the write path or read that does it.
// kfx_exec_row settles the company and finds the internal cursor; kfx_exec_row_internal checks
// position and locks, gathers the bound values into a row and copies results back; kfx_exec_row_1
// dispatches on the code. They share the set-read state of the cursor, which holds its position
// and lock flags, the saved keys and the current delayed-lock id. kfx_errno steers several
// decisions after a failure, so it must still be unchanged when ignored and set_ssts_current read
// it.
constexpr int kCompanyMax = 999;
// Codes above this skip the lock precondition of deletes and updates and are not switched to a
// delayed variant.
constexpr int kLastApplicationCode = 30;

// Gives an empty text for an unknown code, so the result can go straight into a %s.
const char *action_name(int code) {
    const char *name = kfx_row_action(code);
    return name ? name : "";
}

const _dd_table *table_of(const kfx_internal_cursor *cursor) { return cursor->entry->info->table; }
kfx_set_read *state_of(const kfx_internal_cursor *cursor) { return cursor->share->set_read; }
bool table_locked(const kfx_internal_cursor *cursor) { return (cursor->entry->flags & KFX_ENTRY_LOCKED) != 0; }
bool row_locked(const kfx_internal_cursor *cursor) {
    return (state_of(cursor)->cursor_flags & KFX_CURSOR_DLOCKED) != 0;
}
bool locklog_on(const kfx_internal_cursor *cursor) {
    // A session may have no transaction, and then there is no lock log either.
    kfx_transaction *t = cursor->entry->session->transaction;
    return t && t->locklog;
}

// The delayed variant of a plain read on a locked table.
int add_lock_command(int code) {
    // The odd codes 1 to 19 map to 31 to 40, as 31 + (code - 1) / 2: code 7 becomes 34. Other
    // codes come back unchanged.
    switch (code) {
        case 1:
            return 31;
        case 3:
            return 32;
        case 5:
            return 33;
        case 7:
            return 34;
        case 9:
            return 35;
        case 11:
            return 36;
        case 13:
            return 37;
        case 15:
            return 38;
        case 17:
            return 39;
        case 19:
            return 40;
        default:
            return code;
    }
}

void set_flags(kfx_set_read *state, uint16_t bits, bool on) {
    if (on)
        state->cursor_flags |= bits;
    else
        state->cursor_flags &= static_cast<uint16_t>(~bits);
}

// The delayed-lock id of the cursor's current row into the row's trailer.
void current_dlock_into_row(kfx_internal_cursor *cursor, unsigned char *row) {
    put_dlock_in_row(table_of(cursor), row, state_of(cursor)->dlock_id);
}

void save_keys(kfx_internal_cursor *cursor, const unsigned char *row) {
    const _dd_table *table = table_of(cursor);
    kfx_set_read *state = state_of(cursor);
    if (const dd_key *key = key_desc(table, cursor->share->index)) kfx_extract_key(state->key, row, key);
    // A key of an index with duplicates does not identify one row, so the primary key is saved
    // beside it.
    if (cursor->share->index_dupl)
        if (const dd_key *primary = key_desc(table, 1)) kfx_extract_key(state->primary_key, row, primary);
}

// Reads by primary key: db_eq, db_eq(locked) and db_eq(delayed) on index 1.
int read_by_key(kfx_internal_cursor *cursor, unsigned char *row, int code) {
    // First the row is read, then it is registered as a delayed lock, and then the new id is
    // written to the row and the cursor. KFX_DB_EQ_LOCKED also asks the driver for a lock during
    // the read; KFX_DB_EQ_DELAYED registers the row without one.
    bool locking = code == KFX_DB_EQ_LOCKED;
    bool logged = locking && locklog_on(cursor);
    HAL_clock start = logged ? locklog_get_timespec() : HAL_clock{};
    int r = kfx_exec_read_eq(cursor, locking ? 1 : 0, row);
    int id = 0;
    if (r == 0 && (code == KFX_DB_EQ_LOCKED || code == KFX_DB_EQ_DELAYED)) {
        id = put_dlock_row(cursor, row, locking ? DLOCK_LOCKED : DLOCK_DELAYED);
        // An id of 0 is no error, but leaves the trailer, the BLOB locators and the cursor's id as
        // they are. A negative id fails the action further down, after the lock log has been
        // written.
        if (id > 0) {
            put_dlock_in_row(table_of(cursor), row, static_cast<uint32_t>(id));
            if (table_of(cursor)->flags & DDT_BLOB)
                put_dlock_in_blob_values(table_of(cursor), row, static_cast<uint32_t>(id));
            // Kept in the cursor because the application's later write may bring a row without the
            // id; current_dlock_into_row then puts it back.
            state_of(cursor)->dlock_id = static_cast<uint32_t>(id);
        }
    }
    if (logged) {
        // The lock was placed by the read; the entry is known once the row is registered.
        HAL_clock end = locklog_get_timespec();
        dbc_layers.locklog_store_ph_and_fl_time(cursor, id > 0 ? row : nullptr, &start, &end, kfx_errno);
    }
    if (r != 0 || id < 0) return -1;
    return kfx_set_ssts_curr_info(cursor, row) == 0 ? 0 : -1;
}

int read_row(kfx_internal_cursor *cursor, unsigned char *row, int code) {
    // The direct path needs index 1, the primary key. The same codes on another index go through
    // the set-based layer.
    if (cursor->share->index == 1 && (code == KFX_DB_EQ || code == KFX_DB_EQ_LOCKED || code == KFX_DB_EQ_DELAYED))
        return read_by_key(cursor, row, code);
    return ssts_call(1, row, code & 0xff, cursor) == 0 ? 0 : -1;
}

// The application's writes of the current row: they carry its delayed-lock id.
bool on_current_row(int code) {
    return code == KFX_DB_DELETE || code == KFX_DB_DELETE_DELAYED || code == KFX_DB_UPDATE ||
           code == KFX_DB_UPDATE_DELAYED || code == KFX_DB_CHECK_ROW_CHANGED;
}

// Deletes, updates, counter changes and repairs record the row's physical lock time.
bool lock_time_recorded(int code) {
    static constexpr int codes[] = {KFX_DB_DELETE_51, KFX_ROW_DELETE_BFRD, KFX_DB_UPDATE_51,  KFX_ROW_UPDATE_BFRD,
                                    KFX_DB_REFCNT_51, KFX_ROW_REFCNT_BFRD, KFX_DB_REPAIR_MLF, KFX_ROW_REPAIR_UNBFRD};
    for (int c : codes)
        if (c == code) return true;
    return on_current_row(code);
}

bool ignored(uint32_t flags) {
    // Each flag excuses one error: 111, 100 or 201. The test uses kfx_errno, so it must run before
    // another call can change it.
    return (kfx_errno == 111 && (flags & KFX_A_IGNORE_NOT_FOUND)) ||
           (kfx_errno == 100 && (flags & KFX_A_IGNORE_DUPLICATE)) ||
           (kfx_errno == 201 && (flags & KFX_A_IGNORE_CHANGED));
}

void trace_not_locked(kfx_internal_cursor *cursor, int code) {
    if (!kfx_trace_on(0x2)) return;
    std::fprintf(stderr, "<-> EXE_ROW_CNTR on cursor %p (%s%03d) action %s - error %d\n", static_cast<void *>(cursor),
                 table_of(cursor)->name, cursor->share->physical, action_name(code), kfx_errno);
}

// A delete or update of the application needs its row locked, or the table.
int lock_before_write(kfx_internal_cursor *cursor, const unsigned char *row, uint32_t w, int code) {
    // A row lock already held is enough. Otherwise a locked table lets the current row be
    // registered now, and with neither the action ends with 206.
    if (row_locked(cursor)) return 0;
    if (table_locked(cursor)) {
        // The read gets a buffer of its own because row holds the values to be written. For an
        // update the buffer starts as a copy of them, for a delete as zeros.
        std::vector<unsigned char> current(table_of(cursor)->row_size, 0);
        if (w & KFX_T_UPDATE) std::memcpy(current.data(), row, current.size());
        if (kfx_exec_row_1(cursor, current.data(), KFX_DB_CURR_DELAYED, 0) != 0) return -1;
        // kfx_exec_row_1 does not set the locked flag itself, as that is done by its caller, so
        // the table lock is accepted here too.
        if (row_locked(cursor) || table_locked(cursor)) return 0;
    }
    kfx_errno = 206;
    trace_not_locked(cursor, code);
    return -1;
}

}  // namespace

extern "C" void set_ssts_current(kfx_internal_cursor *cursor, int code, int result) {
    // Codes outside this range leave the position as it was.
    if (code < 1 || code > KFX_DB_REFCNT_51) return;
    kfx_set_read *state = state_of(cursor);
    constexpr uint16_t position = KFX_CURSOR_HAS_ROW | KFX_CURSOR_POSITIONED;
    switch (code) {
        // Success and error 208 give the cursor a row and a position; any other error takes both
        // away. The case ranges are a GNU extension.
        case 1 ... 4:
        case 9 ... 14:
        case 17 ... 20:
        case 31:
        case 32:
        case 35 ... 37:
        case 39:
        case 40:
        case 51:
        case 52:
        case 55 ... 57:
        case 59:
        case 60:
            set_flags(state, position, result == 0 || kfx_errno == 208);
            break;
        case 5 ... 8:
        case 15:
        case 16:
        case 33:
        case 34:
        case 38:
        case 53:
        case 54:
        case 58:
            // Like the group above, except that error 107 keeps the old position: after 107 the
            // current row can still be used, after 111 it cannot.
            if (result == 0 || kfx_errno != 107) set_flags(state, position, result == 0 || kfx_errno == 208);
            break;
        case 21:
        case 41:
        case 61:
            // The row is gone but the position stays. An action that needs a current row then gets
            // 112, while one that continues from the position is still allowed.
            if (result == 0) set_flags(state, KFX_CURSOR_HAS_ROW, false);
            break;
        case 23:
        case 42:
        case 63:
        case 64:
            // Success turns both bits on; a failure leaves them alone.
            if (result == 0) set_flags(state, position, true);
            break;
        default:
            break;
    }
}

extern "C" int kfx_exec_read_eq(kfx_internal_cursor *cursor, int lock, unsigned char *row) {
    // Buffered updates go out first, so that the read sees the session's own changes.
    if (flush_updates(cursor->entry->session) != 0) return -1;
    const _dd_table *table = table_of(cursor);
    const dd_key *key = key_desc(table, 1);
    if (!key) {
        LOG_MESG("Key description", 0, "Get key description failed");
        kfx_errno = 215;
        return -1;
    }
    std::vector<unsigned char> scratch(table->row_size, 0);
    // kfx_extract_key returns the end of the key it wrote, so the difference is the key length.
    // The same buffer carries the key in and the row out.
    int length = static_cast<int>(kfx_extract_key(scratch.data(), row, key) - scratch.data());
    if (kfx_do_exec_read_eq(cursor, lock, scratch.data(), static_cast<int>(scratch.size()), length, nullptr,
                            cursor->share->logical) != 0)
        return -1;
    // The caller's row is untouched until the read has succeeded, and bytes beyond real_len keep
    // their contents even then.
    std::memcpy(row, scratch.data(), table->real_len);
    return 0;
}

// The lock is taken by reading the row again with lock kind 1. On success row therefore holds the
// stored values, so values still to be written must be kept elsewhere.
extern "C" int place_physic_lock(kfx_internal_cursor *cursor, unsigned char *row) {
    return kfx_exec_read_eq(cursor, 1, row);
}

extern "C" int kfx_exec_row_1(kfx_internal_cursor *cursor, unsigned char *row, int code, uint32_t flags) {
    if (kfx_cursor_check(cursor) != 0) return -1;
    kfx_dub_info *dub = cursor->share->dub;
    // A cursor without prepared update actions is attached here, before a write path can need
    // them.
    if ((!dub || !dub->update_actions) && kfx_attach_cursor(cursor) != 0) return -1;
    uint32_t type = type_commu_row_action(code);
    // Checked before the dispatch, so a value outside its domain ends with 205 and reaches no
    // write path.
    if ((type & KFX_T_DOMAIN_CHECK) && !kfx_dd_check(table_of(cursor), row)) {
        kfx_errno = 205;
        return -1;
    }
    bool logged = locklog_on(cursor);
    // The id must be in the trailer before the row is passed on, since retrieve_dlock_row finds
    // the lock entry through it.
    if (on_current_row(code)) current_dlock_into_row(cursor, row);
    if (logged && lock_time_recorded(code)) dbc_layers.locklog_store_physical_lock_time(cursor, row);
    switch (code) {
        case KFX_DB_DELETE:
        case KFX_DB_DELETE_DELAYED:
            // The application's writes run at once, told both by the flag and by the last
            // argument. The codes further down pass 0 there and keep the caller's flags as given.
            return do_delete(cursor, row, flags | KFX_A_AT_ONCE, 1);
        case KFX_DB_INSERT:
            return do_insert(cursor, row, flags | KFX_A_AT_ONCE, 1);
        case KFX_DB_UPDATE:
        case KFX_DB_UPDATE_DELAYED:
            return do_update(cursor, row, flags | KFX_A_AT_ONCE, 1);
        case KFX_DB_REPAIR_MLF:
            return do_repair_mlf(cursor, row, flags, 1);
        case KFX_DB_CHECK_ROW_CHANGED:
            // The update path does the comparison in check-only mode. The caller's flags are not
            // passed on.
            return do_update(cursor, row, KFX_A_CHECK_ONLY | KFX_A_AT_ONCE, 1);
        case KFX_DB_PROMOTE:
        case KFX_ROW_PROMOTE:
            return do_promote_dlock(cursor, row);
        case KFX_DB_DELETE_51:
        case KFX_ROW_DELETE_BFRD:
            return do_delete(cursor, row, flags, 0);
        case KFX_DB_INSERT_51:
        case KFX_ROW_INSERT_BFRD:
            return do_insert(cursor, row, flags, 0);
        case KFX_DB_UPDATE_51:
        case KFX_ROW_UPDATE_BFRD:
            return do_update(cursor, row, flags, 0);
        case KFX_DB_REFCNT_51:
        case KFX_ROW_REFCNT_BFRD:
            return do_refcount(cursor, row, flags);
        case KFX_ROW_REPAIR_UNBFRD:
            return do_repair_mlf(cursor, row, flags, 0);
        case KFX_ROW_REFRESH_BFRD:
            return 0;
        default:
            return read_row(cursor, row, code);
    }
}

extern "C" int kfx_exec_row_internal(kfx_internal_cursor *cursor, int code, uint32_t flags) {
    uint32_t type = type_commu_row_action(code);
    if (kfx_start() != 0 || kfx_cursor_check(cursor) != 0) return -1;
    uint32_t w = type | static_cast<uint32_t>(code);
    kfx_set_read *state = state_of(cursor);
    // An action on the current row needs a row, one that continues needs a position. Either lack
    // gives 112 before a value is fetched from the binds.
    if (((w & KFX_T_CURRENT_ROW) && !(state->cursor_flags & KFX_CURSOR_HAS_ROW)) ||
        ((w & KFX_T_CONTINUES) && !(state->cursor_flags & KFX_CURSOR_POSITIONED))) {
        kfx_errno = 112;
        return -1;
    }
    kfx_cursor_share *share = cursor->share;
    std::vector<unsigned char> scratch(table_of(cursor)->row_size, 0);
    // The returned pointer need not be scratch, so the steps below work on row. scratch must live
    // until the end because row may point into it.
    unsigned char *row = bind_to_buf(share->map, share->bind_count, scratch.data());
    if (!row) {  // a handle without binds whose row area is missing
        kfx_errno = 503;
        return -1;
    }
    // This runs before the main action and may itself read the current row; its failure leaves the
    // position flags to what that read did.
    if ((w & (KFX_T_UPDATE | KFX_T_DELETE)) && code <= kLastApplicationCode &&
        lock_before_write(cursor, row, w, code) != 0)
        return -1;
    // On a locked table a plain read becomes its delayed variant, such as 7 becoming 34, so the
    // row is registered as locked. w is recomputed because the tests below must see the new code's
    // KFX_T_LOCKS bit.
    if ((w & (KFX_T_RETURNS_ROW | KFX_T_LOCKS)) == KFX_T_RETURNS_ROW && code <= kLastApplicationCode &&
        table_locked(cursor)) {
        code = add_lock_command(code);
        w = type_commu_row_action(code) | static_cast<uint32_t>(code);
    }
    int r = kfx_exec_row_1(cursor, row, code, flags);
    if (r != 0) {
        if (flags == 0 || !ignored(flags)) {
            // Called before returning because it reads kfx_errno to tell which errors keep the
            // position.
            set_ssts_current(cursor, code, r);
            return r;
        }
        // An ignored error now counts as success: the row is copied back if the action returns
        // one, and the flags are set as for result 0.
        kfx_errno = 0;
    }
    if (w & KFX_T_RETURNS_ROW) buf_to_bind(share->map, share->bind_count, row);
    set_ssts_current(cursor, code, 0);
    // A locking action marks the current row as locked. Insert and the changed-row check leave the
    // mark alone, and any other action removes it, so a following delete or update has to gain its
    // lock anew.
    if (w & KFX_T_LOCKS)
        state->cursor_flags |= KFX_CURSOR_DLOCKED;
    else if (code != KFX_DB_INSERT && code != KFX_DB_CHECK_ROW_CHANGED)
        state->cursor_flags &= static_cast<uint16_t>(~KFX_CURSOR_DLOCKED);
    return 0;
}

extern "C" int kfx_exec_row(kfx_cursor *handle, int code, uint32_t flags, int company) {
    reset_kfx_msg();
    // -1 stands for the handle's default company, which may itself be -1; that case ends with 519
    // below.
    if (company == -1) company = handle->default_company;
    // The unsigned cast turns negative numbers into very large ones, so one comparison refuses
    // both -5 and 1000.
    if (company == -1 || static_cast<unsigned>(company) > kCompanyMax) {
        kfx_errno = 519;
        LOG_MESG("No Compnr", 0, "Unknown compnr %d for %s on '%s'.", company, action_name(code),
                 get_table_name_from_maincursor(handle));
        return -1;
    }
    kfx_internal_cursor *cursor = nullptr;
    if (kfx_get_internal_cursor(&cursor, handle, company) != 0) return -1;
    kfx_transaction *t = handle->transaction;
    t->detail_error = 0;
    int r = kfx_exec_row_internal(cursor, code, flags);
    if (r != 0) {
        // 520 points to a more exact error in the transaction, and the two change places: 520 with
        // detail 100 reaches the caller as kfx_errno 100 and detail 520.
        if (kfx_errno == 520) {
            kfx_errno = t->detail_error;
            t->detail_error = 520;
        }
        // Done after the exchange, so a 111 that came from the detail is turned into 112 as well:
        // for an action on the current row, not found means there is no current row.
        if (kfx_errno == 111 && (type_commu_row_action(code) & KFX_T_CURRENT_ROW)) kfx_errno = 112;
    }
    // The company goes back into the binds after a failure too.
    put_compnr_in_bind(handle, company);
    return r;
}

extern "C" int kfx_set_ssts_curr_info(kfx_internal_cursor *cursor, const unsigned char *row) {
    state_of(cursor)->direction = 1;
    save_keys(cursor, row);
    return 0;
}

extern "C" int ssts_call(int kind, unsigned char *row, int action, kfx_internal_cursor *cursor) {
    if (kind == 1) return dbc_layers.ssts_read(row, action, cursor);
    // After an update the saved keys must match the new values, or the next read would go on from
    // the old ones. Other actions reported here leave the saved keys as they are.
    if (action == KFX_DB_UPDATE || action == KFX_DB_UPDATE_DELAYED || action == KFX_DB_UPDATE_51)
        save_keys(cursor, row);
    return 0;
}

extern "C" int retrieve_dlock_row(kfx_internal_cursor *cursor, const unsigned char *row, dlock_row **result) {
    uint32_t id = get_dlock_from_row(table_of(cursor), row);
    // The top bit marks a negative id once it is read as int, which is no valid lock id, so the
    // lookup is not tried.
    if (id & 0x80000000u) {
        kfx_errno = 517;
        LOG_MESG("Delayed lock", 0, "get dlock_id failed (id = %d, cursor = %p)", static_cast<int>(id),
                 static_cast<void *>(cursor));
        return -1;
    }
    // When the lookup fails, kfx_errno is left as it stands and result is not written.
    dlock_row *entry = get_dlock_row(cursor->entry, static_cast<int>(id));
    if (!entry) {
        LOG_MESG("Delayed lock", 0, "get dlock failed (id = %d, cursor = %p)", static_cast<int>(id),
                 static_cast<void *>(cursor));
        return -1;
    }
    *result = entry;
    return 0;
}

extern "C" int kfx_retrieve_dlock_row(kfx_cursor *handle, const unsigned char *row, unsigned char **result) {
    // Log messages are held back for both lookups. They sit in one expression without an early
    // return, so logging is switched on again whatever they give.
    al_disable_log_mesg();
    kfx_internal_cursor *cursor = nullptr;
    dlock_row *entry = nullptr;
    int r = kfx_get_internal_cursor(&cursor, handle, handle->default_company) == 0 &&
                    retrieve_dlock_row(cursor, row, &entry) == 0
                ? 0
                : -1;
    al_enable_log_mesg();
    // The output is set on success alone; after -1 the caller's pointer is unchanged.
    if (r == 0) *result = dlock_copy(entry);
    return r;
}

extern "C" int kfx_check_row_dlocked(kfx_cursor *handle, const unsigned char *row, int company) {
    reset_kfx_msg();
    // Unlike kfx_retrieve_dlock_row, which uses the handle's default, this takes a company from
    // the caller and falls back to the default for -1.
    if (company == -1) company = handle->default_company;
    if (company == -1) {
        kfx_errno = 519;
        LOG_MESG("No Compnr", 0, "Unknown compnr for '%s'.", get_table_name_from_maincursor(handle));
        return -1;
    }
    kfx_internal_cursor *cursor = nullptr;
    if (kfx_get_internal_cursor(&cursor, handle, company) != 0) return -1;
    return isRowDelayedLocked(cursor, row);
}
