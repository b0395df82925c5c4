// Table actions of handles: the company, the permission and mapping checks, change_order in
// the client, the request, and what follows it (audit table actions, flush or transaction end).
#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "dbc/dbc_layers.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_table.h"
#include "qpd/qpd.h"

namespace {

const char *name_of(int code) {
    const char *name = kfx_table_action(code);
    return name ? name : "???";
}

// Tests a range, so it depends on the order of the action codes: a code placed between these two
// is checked as well.
bool needs_permission(int code) { return code >= KFX_CREATE_TABLE && code <= KFX_LOCK_TABLE; }

// A failed step after the action keeps the action's error when it had one.
int keep_first(int action_result, int action_error, int step_result) {
    // The step may have overwritten kfx_errno, so the action's error is put back. If only the step
    // failed, its own error stands.
    if (action_result != 0) kfx_errno = action_error;
    return action_result != 0 || step_result != 0 ? -1 : 0;
}

}  // namespace

// Checks run before the request, so a refused action changes nothing in the driver. The permission
// check comes first, then the mapping, then the reference handling.
extern "C" int kfx_exec_table_internal(kfx_internal_cursor *cursor, int code, uint32_t *argument) {
    if (kfx_start() != 0 || kfx_cursor_check(cursor) != 0) return -1;
    kfx_cursor_share *share = cursor->share;
    _dd_table *table = cursor->entry->info->table;
    if (needs_permission(code) && kfx_action_allowed(cursor, code, share->row) != 0) {
        LOG_MESG("check_perm", 0, "Unallowed operation (%s) on '%s'", name_of(code), table->name);
        return -1;
    }
    // Where the two numbers differ, the stored table belongs to another company number, and
    // dropping it would take it away there too.
    if (code == KFX_DROP_TABLE && share->physical != share->logical) {
        kfx_errno = 214;
        LOG_MESG("compnr", 0, "Unallowed operation (%s) for mapped compnr (%03d mapped to %03d)", "drop_table",
                 share->physical, share->logical);
        return -1;
    }
    if (code == KFX_CLEAR_TABLE || code == KFX_DROP_TABLE) {
        // The result has three cases: below 0 failed, above 0 already done in full, and 0 goes on
        // to the ordinary request.
        int done = dbc_layers.ref_table_operation(cursor, code, argument);
        if (done < 0) return -1;
        if (done > 0) return 0;
    }
    if (code == KFX_CHANGE_ORDER) {
        int index = static_cast<int>(*argument);
        dd_key *key = key_desc(table, index);
        if (!key) {
            kfx_errno = 103;
            LOG_MESG("Wrong order", 0, "Illegal key %d specified for table '%s'.", index, table->name);
            return -1;
        }
        share->index = static_cast<int16_t>(index);
        share->index_dupl = key->dupl;
        // The current row and position belong to the old index, so they are dropped together with
        // it. No request is sent for a change of order.
        share->set_read->cursor_flags &= static_cast<uint16_t>(~(KFX_CURSOR_HAS_ROW | KFX_CURSOR_POSITIONED));
        return 0;
    }
    if (kfx_do_exec_table(cursor, static_cast<uint32_t>(code) | type_commu_table_action(code), argument) != 0)
        return -1;
    if (code == KFX_LOCK_TABLE) {
        // Set only once the driver has granted the lock. Later locked reads see either flag in
        // table_locked and place no row locks.
        cursor->entry->flags |= KFX_ENTRY_LOCKED;
        share->set_read->cursor_flags |= KFX_CURSOR_TABLE_LOCKED;
        return dbc_on_table_update(cursor->entry, 0);
    }
    if (code == KFX_CLEAR_TABLE) return dbc_on_table_update(cursor->entry, 1);
    return 0;
}

extern "C" int kfx_exec_table(kfx_cursor *handle, int code, uint32_t *argument, int company) {
    // Kept because the action receives the pointer and may change the value, while the choice
    // between flush and transaction end below depends on what the caller passed.
    uint32_t at_entry = *argument;
    reset_kfx_msg();
    if (company == -1) company = handle->default_company;
    if (company == -1) {
        kfx_errno = 519;
        LOG_MESG("No Compnr", 0, "Unknown compnr for %s on '%s'.", name_of(code), handle->table->name);
        return -1;
    }
    kfx_internal_cursor *cursor = nullptr;
    if (kfx_get_internal_cursor(&cursor, handle, company) != 0) return -1;
    kfx_transaction *t = handle->transaction;
    int r = kfx_exec_table_internal(cursor, code, argument);
    // 520 only points to the transaction's detail error. It is replaced before the error is saved,
    // so keep_first restores the real cause.
    if (r != 0 && kfx_errno == 520) kfx_errno = t->detail_error;
    int error = kfx_errno;
    // The audit table's part of a create or drop is ended separately: committed if the action
    // succeeded, aborted if it failed.
    if ((code == KFX_CREATE_TABLE || code == KFX_DROP_TABLE) && cursor->share->audit) {
        int step = kfx_exec_db(r != 0 ? KFX_AUDIT_ABORT_TABLE_ACTION : KFX_AUDIT_COMMIT_TABLE_ACTION, t->id);
        return keep_first(r, error, step);
    }
    // A clear called with argument 0 ends in a flush; with any other argument it commits or aborts
    // the transaction directly below, as KFX_CLR_REF_CNT does.
    if (code == KFX_CLEAR_TABLE && at_entry == 0) {
        int step = kfx_flush(t->id);
        if (step != 0 && kfx_errno == 520) kfx_errno = t->detail_error;
        return keep_first(r, error, step);
    }
    if (code == KFX_CLEAR_TABLE || code == KFX_CLR_REF_CNT) {
        int step = kfx_exec_db(r != 0 ? KFX_ABORT_TRANS : KFX_COMMIT_TRANS, t->id);
        return keep_first(r, error, step);
    }
    return r;
}
