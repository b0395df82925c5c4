// Database actions of a transaction: flush, commit (which becomes an abort when its flush,
// its audit drivers or its notification fail), abort and the other codes, on every started
// driver session; and the updated-tables bookkeeping of a transaction's end.
#include <initializer_list>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "dbc/dbc_layers.h"
#include "dbc/dbc_rds.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table.h"
#include "dbc/kfx_updates.h"

namespace {

constexpr int kTransactionRecords = 3;
// The error kept for a switch to abort whose step left none.
constexpr int kNoError = 215;

// The transaction of an id: 1 with the record, 0 for an id without one, -1 (518) for an id
// not in use.
int transaction_of(int id, kfx_transaction **t) {
    int found = kfx_get_trans(id, t);
    // kfx_get_trans answers 1 for an unknown id and 0 once it has filled in the record; the return
    // below turns that 0 into 1 and its other answers into 0.
    if (found == 1) {
        LOG_MESG("Invalid transaction", 0, "Invalid transaction id %d specified.", id);
        kfx_errno = 518;
        return -1;
    }
    return found == 0 ? 1 : 0;
}

// f runs before e->next is read, so it must neither unlink nor free its entry. The walk has no
// early stop; a caller that wants one keeps a flag, as dbc_on_transaction_commit does.
template <typename F>
void each_entry(kfx_transaction *t, F f) {
    for (_kfx_session *s = t->sessions; s; s = s->next_in_trans)
        for (auto *e = static_cast<kfx_table_entry *>(s->tables); e; e = e->next) f(e);
}

void reset_set(RDS *set) {
    if (set && dbc_rds.reset) dbc_rds.reset(set, 0);
}

// Compares the table info and not the entry, so an entry of another transaction matches when both
// point to one info.
bool in_list(kfx_transaction *t, const kfx_table_info *info) {
    for (auto *e = static_cast<kfx_table_entry *>(t->updated_tables); e; e = e->next_updated)
        if (e->info == info) return true;
    return false;
}

// Drops just the list head. Callers clear the entries' flags first, while the list can still be
// walked: an entry left flagged would not be linked again by dbc_on_table_update.
void end_list(kfx_transaction *t) {
    t->updated_tables = nullptr;
    t->start_time = 0;
    ++t->end_counter;
}

// Carries one kfx_exec_db call through its steps: code and word give the action, which can switch
// from commit to abort halfway, and saved holds the error reported at the end.
struct DbAction {
    kfx_transaction *t;
    int code;
    uint32_t word;
    bool records;
    int saved = 0;

    void set(int c) {
        code = c;
        word = static_cast<uint32_t>(c) | type_commu_db_action(c);
    }
    // The test on code has to precede set, which overwrites it. The first error wins, so a later
    // failure does not hide the cause, and an error of 0 becomes 215 so that the call still ends
    // as failed.
    void to_abort(int error) {
        if (records && code == KFX_COMMIT_TRANS) {
            dbc_layers.vorp_trans_commit_failed(t->id);
            dbc_layers.vorp_trans_abort(t->id);
        }
        set(KFX_ABORT_TRANS);
        if (!saved) saved = error ? error : kNoError;
    }
};

}  // namespace

extern "C" int kfx_flush(int transaction_id) {
    if (kfx_start() != 0) return -1;
    kfx_transaction *t = nullptr;
    int found = transaction_of(transaction_id, &t);
    if (found <= 0) return found;
    t->update_sequence = 1;
    return t->sessions ? flush_updates(t->sessions) : 0;
}

extern "C" int kfx_exec_db(int code, int transaction_id) {
    reset_kfx_msg();
    if (kfx_start() != 0) return -1;
    kfx_transaction *t = nullptr;
    int found = transaction_of(transaction_id, &t);
    if (found <= 0) return found;
    // Taken from the requested code, so the audit table actions, which run below as a plain commit
    // or abort, do not end the delayed locks.
    bool ends_locks = code == KFX_COMMIT_TRANS || code == KFX_ABORT_TRANS;
    bool audit_action = code == KFX_AUDIT_COMMIT_TABLE_ACTION || code == KFX_AUDIT_ABORT_TABLE_ACTION;
    DbAction a{t, 0, 0, dbc_layers.vorp_trans_records_on() != 0};
    a.set(code == KFX_AUDIT_COMMIT_TABLE_ACTION  ? KFX_COMMIT_TRANS
          : code == KFX_AUDIT_ABORT_TABLE_ACTION ? KFX_ABORT_TRANS
                                                 : code);
    if (a.records && a.code == KFX_COMMIT_TRANS) dbc_layers.vorp_trans_commit(t->id);
    if (a.records && a.code == KFX_ABORT_TRANS) dbc_layers.vorp_trans_abort(t->id);
    // Becomes true once the audit drivers are given the commit. A failed flush leaves it false, so
    // the block further down passes them the abort; after their own failure or that of the
    // notification they are not called again.
    bool told = false;
    if (a.code == KFX_COMMIT_TRANS) {
        t->update_sequence = 1;
        if (t->sessions && flush_updates(t->sessions) != 0) {
            a.to_abort(kfx_errno);
        } else {
            told = true;
            auto fail = [&]() {
                a.to_abort(kfx_errno);
                reset_all_buffers(t);
            };
            if (kfx_do_audit_exec_db(t, audit_action ? KFX_AUDIT_COMMIT_TABLE_ACTION : KFX_COMMIT_TRANS) != 0) {
                fail();
            } else if (t->notification_list) {
                int answer = dbc_layers.write_transaction_notification(t);
                if (answer == -1) {
                    fail();
                } else if (answer == 1) {
                    t->update_sequence = 1;
                    if (t->sessions && flush_updates(t->sessions) != 0) fail();
                }
            }
        }
    }
    if (!told) {
        if (a.code == KFX_ABORT_TRANS) reset_all_buffers(t);
        if (a.code == KFX_TRANS_NOT_ACTIVE && transaction_has_buffered_updates(t)) {
            kfx_errno = 203;
            return -1;
        }
        int audit_code = audit_action && a.code == KFX_ABORT_TRANS ? KFX_AUDIT_ABORT_TABLE_ACTION : a.code;
        if (kfx_do_audit_exec_db(t, static_cast<uint32_t>(audit_code) | type_commu_db_action(audit_code)) != 0) {
            a.to_abort(kfx_errno);
            reset_all_buffers(t);
        }
    }
    if (t->locklog) dbc_layers.locklog_store_trans_end(t);
    // The word is read anew for each session: when the second of three fails its commit, the third
    // is sent the abort.
    for (_kfx_session *s = t->sessions; s; s = s->next_in_trans) {
        if (!s->server->in) continue;
        if (kfx_do_exec_db(s, a.word) == 0) continue;
        int error = kfx_errno;
        if (!a.saved) a.saved = error;
        // These failures are kept in saved without stopping the loop, so the remaining sessions
        // still get the action and the call ends with -1.
        if ((a.code == KFX_TRANS_NOT_ACTIVE && error == 213) || a.code == KFX_ABORT_TRANS) continue;
        if (a.code == KFX_COMMIT_TRANS) {
            a.to_abort(error);
            continue;
        }
        return -1;
    }
    if (ends_locks) dbc_layers.dlock_on_transaction_end(t, a.code, a.saved);
    if (a.code == KFX_ABORT_TRANS && dbc_on_transaction_rollback(t) != 0) return -1;
    if (a.code == KFX_COMMIT_TRANS && dbc_on_transaction_commit(t) != 0) return -1;
    // Steps in between can leave their own value in kfx_errno, so the first error is put back;
    // with 0 saved the call succeeds.
    kfx_errno = a.saved;
    if (a.records) {
        if (a.code == KFX_COMMIT_TRANS) dbc_layers.vorp_threshold_check(kTransactionRecords, 0);
        if (a.code == KFX_ABORT_TRANS) {
            dbc_layers.vorp_threshold_check(kTransactionRecords, 1);
            if (a.saved) dbc_layers.vorp_threshold_check(kTransactionRecords, 0);
        }
    }
    return kfx_errno ? -1 : 0;
}

extern "C" int dbc_refresh_table(kfx_table_entry *entry) {
    for (kfx_internal_cursor *list : {entry->open, entry->pending})
        for (kfx_internal_cursor *c = list; c; c = c->next)
            if (dbc_layers.break_all_sql_handle(c->share->set_read) != 0) return -1;
    return 0;
}

extern "C" int dbc_on_table_update(kfx_table_entry *entry, int refresh) {
    kfx_transaction *t = entry->session->transaction;
    // The flag marks an entry as already linked. Linking it twice would make the list run into
    // itself and its walks endless.
    if (!(entry->flags & KFX_ENTRY_UPDATED)) {
        entry->flags |= KFX_ENTRY_UPDATED;
        entry->next_updated = static_cast<kfx_table_entry *>(t->updated_tables);
        t->updated_tables = entry;
    }
    return refresh ? dbc_refresh_table(entry) : 0;
}

// Refreshes the cursors that other transactions have on the updated tables, whereas a rollback
// refreshes the transaction's own. A failure returns before flags and list are cleared.
extern "C" int dbc_on_transaction_commit(kfx_transaction *t) {
    for (kfx_transaction *other = kfx_info.transactions; other; other = other->next) {
        if (other == t) continue;
        int failed = 0;
        each_entry(other, [&](kfx_table_entry *e) {
            if (!failed && in_list(t, e->info)) failed = dbc_refresh_table(e);
        });
        if (failed) return -1;
    }
    for (auto *e = static_cast<kfx_table_entry *>(t->updated_tables); e; e = e->next_updated) e->flags = 0;
    end_list(t);
    return 0;
}

extern "C" int dbc_on_transaction_rollback(kfx_transaction *t) {
    for (auto *e = static_cast<kfx_table_entry *>(t->updated_tables); e; e = e->next_updated) {
        if (dbc_refresh_table(e) != 0) return -1;
        e->flags = 0;
    }
    end_list(t);
    return 0;
}

extern "C" int transaction_has_buffered_updates(kfx_transaction *t) {
    int found = 0;
    each_entry(t, [&](kfx_table_entry *e) {
        kfx_internal_cursor *c = e->open ? e->open : e->pending;
        if (c && dbc_rds_rows(c->share->dub->update_actions) > 0) found = 1;
    });
    return found;
}

// Empties the update and refcount sets behind open and pending cursors alike, so that a later
// flush does not send rows of the aborted work.
extern "C" void reset_all_buffers(kfx_transaction *t) {
    each_entry(t, [](kfx_table_entry *e) {
        for (kfx_internal_cursor *list : {e->open, e->pending})
            for (kfx_internal_cursor *c = list; c; c = c->next) {
                reset_set(c->share->dub->update_actions);
                reset_set(c->share->dub->refcount_actions);
            }
    });
    t->update_sequence = 1;
}
