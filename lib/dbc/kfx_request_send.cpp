// The round trip of the request operations and the missing-dictionary loop.
#include "dbc/kfx_request_send.h"

#include <cstring>
#include <vector>

#include "al_1/kfx_errno.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_trace.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_server.h"
#include "dbc/tabledef.h"
#include "nw_1/ipc.h"

// Makes the round trips on the shared commu for the request operations, and repeats a request
// whose answer lists missing dictionaries. The caller fills commu beforehand and reads the answer
// from it afterwards.
int kfx_send_to_server(_kfx_server *server) {
    IpcStreams streams{server->in, server->out};
    commu.caller_traces = true;
    return client_commu(&streams);
}

int kfx_resolve_missing(_kfx_session *session, const char *name) {
    for (int round = 0; commu.result == KFX_E_NO_DD; ++round) {
        if (round == KFX_DD_ROUNDS_MAX || !commu.dd_missing) {
            kfx_errno = KFX_E_NO_DD;
            return -1;
        }
        const unsigned char *list = commu.dd_missing;
        // Big-endian count: 0 0 0 2 means two entries, 20 bytes after the header.
        int n = list[0] << 24 | list[1] << 16 | list[2] << 8 | list[3];
        std::vector<unsigned char> entries(list + 4, list + 4 + static_cast<size_t>(n) * KFX_DD_ENTRY_SIZE);
        if (kfx_trace_on(KFX_DEBUG_REQUESTS)) kfx_trace_missing(name, list);
        // Sending dictionaries reuses commu, so the request is saved here and restored for the
        // resend. The entries were copied out for the same reason.
        kfx_commu saved = commu;
        if (kfx_send_dd_to_server(session, n, entries.data(), -1) != 0) return -1;
        commu = saved;
        commu.dd_missing = nullptr;
        commu.result = 0;
        // Any other error ends the loop with -1.
        if (kfx_send_to_server(session->server) == 0) return 0;
    }
    return -1;
}

bool kfx_is_audit_session(const _kfx_session *session) {
    return session->server->current && (server_kfx_type(session->server->current) & SERV_TYPE_MASK) == SERV_TYPE_AUDIT;
}
