// Clearing and dropping a table with references: handed to the driver whole when it can do
// all the reference work, otherwise the client deletes the rows one by one.
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "dbc/dbc_rds.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_references.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_row_capability.h"
#include "dbc/kfx_table.h"
#include "dbc/kfx_updates.h"
#include "qpd/qpd.h"

namespace {

constexpr uint32_t kDriverDoesAll = 0x380000;
constexpr int kRowsPerCommit = 51;
constexpr uint32_t kClearRecord = 9, kDropRecord = 10;

const _dd_table *table_of(const kfx_internal_cursor *cursor) { return cursor->entry->info->table; }

bool has_reference_work(const kfx_internal_cursor *cursor) {
    const kfx_cursor_share *share = cursor->share;
    for (const kfx_ref_parent *p = share->foreign; p && p->node; ++p)
        if (kfx_ref_delete_action(p->node->flag) == 1 || kfx_ref_update_action(p->node->flag) == 1) return true;
    for (int i = 0; i < share->child_count; ++i) {
        int deletes = kfx_ref_delete_action(share->further[i].node->flag);
        if (deletes >= 1 && deletes <= 4) return true;
    }
    return false;
}

// 1 when the driver counts, checks and cascades for this table itself, 0 not, -1 error.
int driver_does_all(kfx_internal_cursor *cursor) {
    if (cursor->share->audit || !server_updates_refcnt(cursor) || !server_checks_runtime(cursor, KFX_ROW_DELETE_BFRD))
        return 0;
    return cascade_childs_in_server(cursor, 1);
}

// The one record that clears or drops the table with its reference work in the driver.
int hand_to_driver(kfx_internal_cursor *cursor, int action, uint32_t *argument, bool send_first) {
    kfx_dub_info *dub = cursor->share->dub;
    if (!dub->update_actions) {
        dub->update_actions =
            dbc_rds.open_update_actions
                ? dbc_rds.open_update_actions(table_of(cursor), &dub->column_map, &dub->column_map_count)
                : nullptr;
        if (!dub->update_actions) {
            if (!kfx_errno) kfx_errno = 215;
            return -1;
        }
    }
    int length = dbc_rds.row_length ? dbc_rds.row_length(dub->update_actions) : 0;
    std::vector<unsigned char> expanded(
        static_cast<size_t>(length > KFX_UPDATE_HEADER ? length : KFX_UPDATE_HEADER) + table_of(cursor)->row_size, 0);
    if (dbc_rds.get_expand_row) dbc_rds.get_expand_row(dub->update_actions, expanded.data());
    *argument |= kDriverDoesAll;
    kfx_update_record record{action == KFX_CLEAR_TABLE ? kClearRecord : kDropRecord, *argument,
                             expanded.data() + KFX_UPDATE_HEADER};
    if (kfx_do_exec_row(cursor, &record, *argument, send_first ? 1 : 0) != 0) {
        if (kfx_errno == 520) kfx_errno = cursor->entry->session->transaction->detail_error;
        return -1;
    }
    return 1;
}

int end_transaction(kfx_internal_cursor *cursor, int code) {
    int error = kfx_errno;
    int r = kfx_exec_db(code, cursor->entry->session->transaction->id);
    if (code == KFX_ABORT_TRANS) kfx_errno = error;
    return r;
}

}  // namespace

extern "C" int reference_for_table_oper(kfx_internal_cursor *cursor, int action, uint32_t *argument) {
    if ((*argument & 0x400) || kfx_info.references_disabled || cursor->share->current_ref == KFX_REFS_OFF) return 0;
    if (init_ref_from(cursor) != 0 || init_ref_to(cursor) != 0) return -1;
    if (!has_reference_work(cursor)) return 0;
    bool dropping = action == KFX_DROP_TABLE;
    // A caller's argument may carry further bits: bit 0 alone decides the commits.
    bool commits = dropping || (*argument & 1);
    int whole = driver_does_all(cursor);
    if (whole < 0) return -1;
    if (whole == 1) return hand_to_driver(cursor, action, argument, commits);
    int deleted = 0;
    int r = kfx_exec_row_internal(cursor, KFX_DB_FIRST_LOCKED, 0);
    while (r == 0) {
        if ((r = kfx_exec_row_internal(cursor, KFX_DB_DELETE_51, 0)) != 0) break;
        reset_kfx_msg();
        if (commits && ++deleted == kRowsPerCommit) {
            if ((r = end_transaction(cursor, KFX_COMMIT_TRANS)) != 0) break;
            deleted = 0;
        }
        r = kfx_exec_row_internal(cursor, KFX_DB_NEXT_LOCKED, 0);
    }
    // An empty table ends like a full one: only a real read error aborts. A clear with an
    // argument ends the transaction as a table action anyway, so only a drop commits here.
    if (kfx_errno == 110 || kfx_errno == 111) {
        kfx_errno = 0;
        if (dropping && end_transaction(cursor, KFX_COMMIT_TRANS) != 0) return -1;
        return dropping ? 0 : 1;
    }
    const _dd_table *table = table_of(cursor);
    LOG_MESG("clear failed", 0,
             "Clearance of table for clear table failed because of problem during reference counter update (table: "
             "%s%03d)",
             table->name, cursor->share->logical);
    if (commits) end_transaction(cursor, KFX_ABORT_TRANS);
    return -1;
}
