// Free-form session and system requests relayed to the drivers of a transaction.
#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_server.h"

// Passes one request to the sessions of a transaction, or to the servers that have a session in
// it, and stops with -1 at the first failure; requests already sent are not undone. An unknown
// transaction is an error only for the session relay.
extern "C" int kfx_exec_transaction(int code, const unsigned char *data, int length, int transaction_id) {
    kfx_transaction *t = nullptr;
    int found = kfx_get_trans(transaction_id, &t);
    if (found == 1) {
        LOG_MESG("Invalid transaction", 0, "Invalid transaction id %d specified.", transaction_id);
        kfx_errno = 518;
        return -1;
    }
    if (found == 2) return 0;
    for (_kfx_session *s = t->sessions; s; s = s->next_in_trans)
        if (kfx_do_exec_session(s, code, &data, &length) != 0) return -1;
    return 0;
}

extern "C" int kfx_exec_server(int code, const unsigned char *data, int length, int transaction_id) {
    for (_kfx_server *server = kfx_info.servers; server; server = server->next) {
        bool serves = false;
        for (_kfx_session *s = server->sessions; s && !serves; s = s->next_in_server)
            serves = s->transaction && s->transaction->id == transaction_id;
        if (!serves) continue;
        // kfx_do_exec_server overwrites block and length with the answer, so every server starts
        // from fresh copies; otherwise the second would receive the first one's answer.
        const unsigned char *block = data;
        int block_length = length;
        if (kfx_do_exec_server(server, code, &block, &block_length) != 0) return -1;
    }
    return 0;
}
