// Transaction actions on driver sessions, and on the audit drivers of a transaction, whose
// answers to a commit carry the notification data.
#include <cstdio>

#include "al_1/kfx_errno.h"
#include "al_1/mal.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_layers.h"
#include "dbc/dbc_trace.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_request_send.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_server.h"

namespace {

// Sends a transaction action to a session's driver as one EXE_DB_CNTR round trip, telling the
// record layer about commits and aborts on the way. The audit variant drops the old notification
// list, then walks the transaction's sessions and addresses only those on audit drivers. Both work
// through the shared commu, which carries pointers into the transaction's notification fields.
constexpr int kTransactionRecords = 3;
constexpr int kKindKfxCommit = 3;
constexpr int kKindKfxAbort = 4;

bool tracing() { return kfx_trace_on(KFX_DEBUG_REQUESTS); }

}  // namespace

extern "C" int kfx_do_exec_db(_kfx_session *session, uint32_t action) {
    _kfx_server *server = session->server;
    kfx_transaction *t = session->transaction;
    // The code is the low byte of the action word. Comparisons use the code, but the driver gets
    // the whole word with its flags.
    int code = static_cast<int>(action & 0xFF);
    const char *name = kfx_db_action(code);
    if (tracing())
        std::fprintf(stderr, "-> EXE_DB_CNTR on srv %p s_id %d action (%ld)%s\n", static_cast<void *>(server),
                     session->driver_session_id, static_cast<long>(action), name ? name : "???");
    if (!server->in) {
        // A put-off driver that never started has nothing of the transaction.
        if (tracing()) std::fprintf(stderr, "<- EXE_DB_CNTR ok (driver not activated)\n");
        return 0;
    }
    bool records = dbc_layers.vorp_trans_records_on() != 0;
    // Called before the send, so it happens even when the round trip then fails. The threshold
    // check below runs only after a success.
    if (records && code == KFX_COMMIT_TRANS)
        dbc_layers.vorp_trans_kfx_commit(t->id, server->host_id, server->pid, session->driver_session_id);
    if (records && code == KFX_ABORT_TRANS)
        dbc_layers.vorp_trans_kfx_abort(t->id, server->host_id, server->pid, session->driver_session_id);
    commu = kfx_commu{};
    commu.code = EXE_DB_CNTR;
    commu.session_id = session->driver_session_id;
    commu.action = action;
    commu.notify_active = t->notification_list != nullptr;
    for (int i = 0; i < 3; ++i) commu.notify[i] = static_cast<uint32_t>(t->notification[i]);
    // These two are addresses inside the transaction and not copies, so it must stay alive until
    // the round trip ends.
    commu.transaction_notify = reinterpret_cast<uint32_t *>(t->notification);
    commu.notification_list = reinterpret_cast<kfx_notification **>(&t->notification_list);
    if (kfx_send_to_server(server) != 0) {
        if (tracing()) std::fprintf(stderr, "<- EXE_DB_CNTR failed errno %d\n", kfx_errno);
        return -1;
    }
    if (records && code == KFX_COMMIT_TRANS) dbc_layers.vorp_threshold_check(kTransactionRecords, kKindKfxCommit);
    if (records && code == KFX_ABORT_TRANS) dbc_layers.vorp_threshold_check(kTransactionRecords, kKindKfxAbort);
    if (tracing()) std::fprintf(stderr, "<- EXE_DB_CNTR ok\n");
    return 0;
}

extern "C" void kfx_free_notifications(kfx_transaction *t) {
    auto *node = static_cast<kfx_notification *>(t->notification_list);
    while (node) {
        // Read before the free, because node's memory may not be touched afterwards.
        kfx_notification *next = node->next;
        mal_free(node);
        node = next;
    }
    t->notification_list = nullptr;
}

extern "C" int kfx_do_audit_exec_db(kfx_transaction *transaction, uint32_t action) {
    kfx_free_notifications(transaction);
    int first_error = 0;
    for (_kfx_session *s = transaction->sessions; s; s = s->next_in_trans) {
        if (!kfx_is_audit_session(s)) continue;
        uint32_t word = first_error ? KFX_ABORT_TRANS | type_commu_db_action(KFX_ABORT_TRANS) : action;
        // Keeps the first error, since a later abort can overwrite kfx_errno. A failure that left
        // kfx_errno at 0 is recorded as KFX_E_ILLEGAL_STATE, so it still turns the rest to abort.
        if (kfx_do_exec_db(s, word) != 0 && !first_error) first_error = kfx_errno ? kfx_errno : KFX_E_ILLEGAL_STATE;
    }
    if (!first_error) return 0;
    kfx_errno = first_error;
    return -1;
}
