// Table actions on a cursor: the lock phase over the copies of a mirrored table, the main
// phase over audit copies, the cursor and its copies, and the undo of a failed mirrored create.
#include <cstdio>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_layers.h"
#include "dbc/dbc_trace.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_locklog.h"
#include "dbc/kfx_request_send.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table.h"
#include "qpd/qpd.h"

namespace {

// Runs a table action on a cursor, on the copies chained to it and on the audit copies of its
// share, with a round trip for each. kfx_do_exec_table attaches the audit drivers, locks the chain
// where the action calls for it, then sends the action to the audit copies and after them to the
// chain. The first failure ends the run, and undo_table_action takes back a create that had
// already reached earlier cursors. Cleanup sends requests of its own, so kfx_errno is saved around
// it and the caller sees the original error.
constexpr uint8_t kSessionTouched = 0x1;

bool tracing() { return kfx_trace_on(KFX_DEBUG_REQUESTS); }

const char *action_name(uint32_t action) {
    const char *name = kfx_table_action(static_cast<int>(action & 0xFF));
    return name ? name : "???";
}

// The part of a request that is the same for all copies. The session is not in it, since send_one
// takes that from the cursor it sends to.
struct TableRequest {
    kfx_internal_cursor *cursor;  // the one asked for
    char name[DD_TABLE_NAME_LEN + 1];
    int company;
};

// One EXE_TBL_CNTR to the driver of one cursor of the chain; 0 or -1.
int send_one(const TableRequest &request, kfx_internal_cursor *to, uint32_t action, uint32_t argument,
             uint32_t sequence, uint32_t *answer) {
    _kfx_session *session = to->entry->session;
    kfx_transaction *transaction = session->transaction;
    commu = kfx_commu{};
    commu.code = EXE_TBL_CNTR;
    commu.session_id = session->driver_session_id;
    commu.table_name = request.name;
    commu.company = request.company;
    commu.action = action;
    commu.argument = argument;
    commu.sequence = sequence;
    if (tracing())
        std::fprintf(stderr, "-> EXE_TBL_CNTR on s_id %d cursor %p (%s%03d) action %s arg %lu\n",
                     session->driver_session_id, static_cast<void *>(to), request.name, request.company,
                     action_name(action), static_cast<unsigned long>(argument));
    bool logging = transaction && transaction->locklog;
    // Stored before the send and flushed once after it. Missing-dictionary rounds fall between the
    // two, so an action that is sent again still has one pair of log calls.
    if (logging) dbc_layers.locklog_store_table_action(to->entry, action);
    int result = kfx_send_to_server(session->server);
    if (result != 0 && commu.result == KFX_E_NO_DD) result = kfx_resolve_missing(session, "<- EXE_TBL_CNTR");
    *answer = commu.argument;
    if (logging) {
        // Saved because the log calls may change kfx_errno, which callers read as the driver's
        // error.
        int error = kfx_errno;
        HAL_clock now = locklog_get_timespec();
        dbc_layers.locklog_store_table_flush(to->entry, result == 0 ? 0 : error, &now);
        kfx_errno = error;
    }
    return result;
}

// The copies of a mirrored table are locked first; a failing lock aborts those already locked.
int lock_copies(const TableRequest &request, uint32_t action) {
    int a = static_cast<int>(action & 0xFF);
    uint32_t argument = a == KFX_CLEAR_TABLE || a == KFX_CLR_REF_CNT ? 2 : a == KFX_DROP_TABLE ? 1 : 0;
    uint32_t lock = KFX_LOCK_TABLE | type_commu_table_action(KFX_LOCK_TABLE);
    if (a == KFX_DROP_TABLE || a == KFX_CLR_REF_CNT) lock &= ~KFX_TABLE_FLAG_2000;
    for (kfx_internal_cursor *c = request.cursor; c; c = c->next_copy) {
        uint32_t answer;
        if (send_one(request, c, lock, argument, 1, &answer) != 0) {
            int error = kfx_errno;
            // Stops before c, whose lock failed: if the third cursor fails, the first and second
            // are aborted. Results of the aborts are ignored, and the lock's error is put back
            // afterwards.
            for (kfx_internal_cursor *done = request.cursor; done != c; done = done->next_copy)
                kfx_do_exec_db(done->entry->session, KFX_ABORT_TRANS | type_commu_db_action(KFX_ABORT_TRANS));
            kfx_errno = error;
            return -1;
        }
        // Set as soon as this cursor's lock succeeds. It stays set if a later copy fails and the
        // transaction is aborted.
        c->entry->session->flags |= kSessionTouched;
    }
    return 0;
}

// Other actions bypass the audit copies; a lock, for example, goes to the chain only.
bool to_audit(int a) { return a == KFX_CREATE_TABLE || a == KFX_CLEAR_TABLE || a == KFX_DROP_TABLE; }

// Create and drop do not mark the session here, though a drop on a mirrored table has already
// marked it in the lock phase.
bool touches(int a) { return a == KFX_CLEAR_TABLE || a == KFX_LOCK_TABLE || a == KFX_CLR_REF_CNT; }

}  // namespace

// A record with DDT_MODE3 turns "tabc" into "Tabc", the form that kfx_send_dd_to_server recognizes
// by its upper-case letter. The result may be the buffer or the record's own name, so callers that
// need their own copy pass a nonzero copy.
extern "C" const char *ddname(const _dd_table *table, char *buffer, int copy) {
    bool mode3 = (table->flags & DDT_MODE3) != 0;
    if (!mode3 && !copy) return table->name;
    std::snprintf(buffer, DD_TABLE_NAME_LEN + 1, "%s", table->name);
    if (mode3 && buffer[0] >= 'a' && buffer[0] <= 'z') buffer[0] = static_cast<char>(buffer[0] - 'a' + 'A');
    return buffer;
}

extern "C" int kfx_do_exec_table(kfx_internal_cursor *cursor, uint32_t action, uint32_t *argument) {
    kfx_cursor_share *share = cursor->share;
    // Done for all audit drivers before any table request goes out, so a driver that cannot be
    // attached fails the action with nothing changed by it.
    for (kfx_internal_cursor *audit = share->audit; audit; audit = audit->next_copy) {
        _kfx_server *server = audit->entry->session->server;
        if (!server->in && attach_delayed_server(server) != 0) return -1;
    }
    dbc_layers.sql_agent_flush_session(cursor->entry->session);
    TableRequest request{cursor, {}, share->logical};
    ddname(cursor->entry->info->table, request.name, 1);
    int a = static_cast<int>(action & 0xFF);
    if (cursor->next_copy &&
        (a == KFX_CLEAR_TABLE || a == KFX_CLR_REF_CNT || a == KFX_DROP_TABLE || a == KFX_LOCK_TABLE)) {
        if (lock_copies(request, action) != 0) return -1;
        // For a plain lock the lock phase was the whole action. Going on would lock each copy a
        // second time.
        if (a == KFX_LOCK_TABLE) {
            *argument = 0;
            return 0;
        }
    }
    uint32_t word = action;
    // Only a cursor without copies gets here with a lock, as the mirrored case has returned above.
    if (a == KFX_LOCK_TABLE && *argument == 1) word &= ~KFX_TABLE_FLAG_2000;
    uint32_t sequence = 1;
    // Taken once, so all drivers of this action get the same number. With the counter at 5, they
    // get 5 and the counter moves to 6; other actions send 1.
    if (share->audit && a == KFX_CLEAR_TABLE && *argument == 0)
        sequence = static_cast<uint32_t>(cursor->entry->session->transaction->update_sequence++);
    // Kept apart from *argument, because each copy must be sent the caller's argument and not the
    // previous driver's answer.
    uint32_t answer = *argument;
    auto failed = [&](kfx_internal_cursor *at) {
        *argument = answer;
        if (tracing())
            std::fprintf(stderr, "<- EXE_TBL_CNTR failed errno %d, arg %d\n", kfx_errno, static_cast<int>(answer));
        // When the first cursor itself fails, no earlier cursor of the chain has done the action,
        // so there is nothing to undo.
        if (at != cursor) {
            int error = kfx_errno;
            undo_table_action(cursor, at, action);
            kfx_errno = error;
        }
        return -1;
    };
    auto succeeded = [&](kfx_internal_cursor *at) {
        if (touches(a)) at->entry->session->flags |= kSessionTouched;
        if (tracing()) std::fprintf(stderr, "<- EXE_TBL_CNTR ok; arg = %d\n", static_cast<int>(answer));
    };
    if (to_audit(a))
        for (kfx_internal_cursor *audit = share->audit; audit; audit = audit->next_copy) {
            if (send_one(request, audit, word, *argument, sequence, &answer) != 0) return failed(audit);
            succeeded(audit);
        }
    for (kfx_internal_cursor *c = cursor; c; c = c->next_copy) {
        if (send_one(request, c, word, *argument, sequence, &answer) != 0) return failed(c);
        succeeded(c);
    }
    *argument = answer;
    return 0;
}

// Logs the failure for every action but reverses only a create. If the third cursor of a chain
// fails, the first and second are sent a drop and the third is not. The drops can change
// kfx_errno, so the caller has to save it.
extern "C" void undo_table_action(kfx_internal_cursor *first, kfx_internal_cursor *failing, uint32_t action) {
    const char *table = first->entry->info->table->name;
    LOG_MESG("mirror-table", 0, "error in copy db on '%s' error %d", table, kfx_errno);
    // The action word carries its type flags: the code is its low byte.
    if ((action & 0xFF) != KFX_CREATE_TABLE) return;
    // A failing audit copy comes before every cursor of the chain: then nothing was done.
    bool in_chain = false;
    for (kfx_internal_cursor *c = first; c; c = c->next_copy) in_chain = in_chain || c == failing;
    // The loop below also depends on this: it ends only on reaching failing, and would run past
    // the last copy if failing were not in the chain.
    if (!in_chain) return;
    TableRequest request{first, {}, first->share->logical};
    ddname(first->entry->info->table, request.name, 1);
    for (kfx_internal_cursor *c = first; c != failing; c = c->next_copy) {
        // Cursors on audit drivers are passed over, so a table created there is not dropped.
        if (kfx_is_audit_session(c->entry->session)) continue;
        uint32_t answer;
        // A drop that fails is only logged, so the remaining copies still get theirs.
        if (send_one(request, c, KFX_DROP_TABLE, 0, 1, &answer) != 0)
            LOG_MESG("un-CRT", 0, "undo action %d fails on '%s' (error %d)", KFX_DROP_TABLE, table, kfx_errno);
    }
}
