// Choosing the driver session of a transaction for a chain of driver definitions: reuse, a free
// session on a running driver, or a new driver tried alternative by alternative.
#include <cstdio>
#include <cstring>
#include <string>

#include "al_1/kfx_errno.h"
#include "al_1/mal.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_layers.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_server.h"
#include "dbc/tabledef.h"
#include "nw_1/ipc.h"

namespace {

// The largest value that the uint8_t idle_limit can hold.
constexpr uint8_t kAuditLimit = 255;

// Both counters are raised before use, so the first number handed out is 1. A number is used up
// even when the attach that follows fails.
int g_serverIds = 0;
int g_sessionNumbers = 0;

bool tracing() { return (KFX_DEBUG & 0x2) || (kfx_debug_mask() & 0x2); }

// The memory is zeroed and no constructor runs, so this suits plain records whose null pointers
// and zero counts are a valid start. The record is released with mal_free.
template <typename T>
T *newRecord() {
    auto *record = static_cast<T *>(mal_allocater(sizeof(T), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
    if (record == nullptr) kfx_errno = 501;
    return record;
}

bool isAudit(const serv_spec *driverArgs) { return (server_kfx_type(driverArgs) & SERV_TYPE_MASK) == SERV_TYPE_AUDIT; }

}  // namespace

// Error 519 is not a refusal: the driver has given a session id but lacks the company map. The id
// is stored and the start recorded as for a success, then the map is sent, and the result of that
// sending becomes the result of the attach.
extern "C" int kfx_attach_session(_kfx_session *session) {
    _kfx_server *server = session->server;
    commu = kfx_commu{};
    commu.code = ATT_SESSION;
    commu.transaction_name = session->transaction->name;
    IpcStreams streams{server->in, server->out};
    int result = client_commu(&streams);
    if (result != 0 && kfx_errno != 519) {
        if (tracing())
            std::fprintf(stderr, "<- ATT_SESSION on server %p failed, error %d\n", static_cast<void *>(server),
                         kfx_errno);
        return -1;
    }
    session->driver_session_id = commu.session_id;
    if (result == 0 && tracing())
        std::fprintf(stderr, "<- ATT_SESSION ok s_id %d on server %p\n", commu.session_id, static_cast<void *>(server));
    if (dbc_layers.vorp_session_records_on())
        dbc_layers.vorp_sess_kfx_start(session->transaction->id, server->host_id, server->pid,
                                       session->driver_session_id);
    if (result != 0) {
        if (tracing()) std::fprintf(stderr, "<- ATT_SESSION: company map missing, sending it\n");
        return kfx_send_compnr_info(server);
    }
    return 0;
}

// The session joins the lists after the attach has succeeded, so a failure has just the record to
// free. On a driver that is not connected no request is sent: driver_session_id stays 0 until
// attach_delayed_server attaches it.
extern "C" _kfx_session *get_new_kfx_session(_kfx_server *server, kfx_transaction *transaction) {
    auto *session = newRecord<_kfx_session>();
    if (session == nullptr) return nullptr;
    session->transaction = transaction;
    session->server = server;
    session->client_session_number = ++g_sessionNumbers;
    if (server->in != nullptr && kfx_attach_session(session) != 0) {
        mal_free(session);
        return nullptr;
    }
    // Both lists grow at the head, so the newest session is found first.
    session->next_in_server = server->sessions;
    server->sessions = session;
    session->next_in_trans = transaction->sessions;
    transaction->sessions = session;
    ++server->session_count;
    return session;
}

// Tries the alternatives of the chain in order with one server record, until one gives both a
// driver and a session. An audit alternative is not connected here; its limits are set and the
// connection is left to attach_delayed_server.
extern "C" _kfx_session *get_new_kfx_server_and_session(server_spec *chain, kfx_transaction *transaction, int) {
    auto *server = newRecord<_kfx_server>();
    if (server == nullptr) return nullptr;
    server->chain = chain;
    server->server_id = ++g_serverIds;
    int firstError = 0;
    for (server_spec *alternative = chain; alternative != nullptr; alternative = alternative->alternative) {
        server->current = alternative->driverArgs;
        if (isAudit(server->current)) {
            server->max_sessions = kAuditLimit;
            server->idle_limit = kAuditLimit;
        } else {
            // A program that does not start sets no database error: it counts as none.
            kfx_errno = 0;
            if (kfx_attach_server(server) != 0) {
                // The first error wins: if the first alternative fails with 12 and the second with
                // 34, the caller gets 12. An alternative that left kfx_errno at 0 does not take
                // the place, and if none set an error the result is 505.
                if (firstError == 0) firstError = kfx_errno;
                continue;
            }
        }
        if (_kfx_session *session = get_new_kfx_session(server, transaction)) {
            // The server enters the global list once its first session exists, so an alternative
            // that fails has nothing to unlink.
            server->next = kfx_info.servers;
            kfx_info.servers = server;
            dbc_layers.vorp_proc_new_server(server);
            return session;
        }
        if (firstError == 0) firstError = kfx_errno;
        // The driver answered but gave no session. Detaching it also clears the streams, so the
        // next alternative starts unconnected; a refused detach ends the search.
        if (kfx_detach_server(server) != 0) {
            mal_free(server);
            return nullptr;
        }
    }
    mal_free(server);
    kfx_errno = firstError != 0 ? firstError : 505;
    return nullptr;
}

// Looks in order of cost: a session this transaction already has, then a running driver with room,
// then a new driver. The two outputs are written on success alone.
extern "C" int kfx_sql_get_server(server_spec *chain, int transaction_id, _kfx_session **session_out,
                                  _kfx_server **server_out, int flag) {
    kfx_transaction *transaction = kfx_get_trans_by_id(transaction_id);
    if (transaction == nullptr) return -1;
    _kfx_session *session = nullptr;
    // The comparison uses the chain the server was made for, not its current alternative, so a
    // server that fell back to a later alternative is still found.
    for (_kfx_session *s = transaction->sessions; s != nullptr && session == nullptr; s = s->next_in_trans)
        if (compare_single_spec(s->server->chain, chain) == 0) session = s;
    for (_kfx_server *server = kfx_info.servers; server != nullptr && session == nullptr; server = server->next)
        if (compare_single_spec(server->chain, chain) == 0 && server->session_count < server->max_sessions) {
            // With max_sessions 4, a server holding 3 sessions gets here and one holding 4 is
            // passed over. If the attach fails the call fails; no other driver is tried.
            session = get_new_kfx_session(server, transaction);
            if (session == nullptr) return -1;
        }
    if (session == nullptr) session = get_new_kfx_server_and_session(chain, transaction, flag);
    if (session == nullptr) return -1;
    *session_out = session;
    *server_out = session->server;
    return 0;
}

// Uses the alternative already in server->current and does not walk the chain again. Whatever
// error the connection gave is replaced by 505, whereas a session that fails to attach keeps its
// own error.
extern "C" int attach_delayed_server(_kfx_server *server) {
    if (kfx_attach_server(server) != 0) {
        kfx_errno = 505;
        return -1;
    }
    // These sessions were made while the driver was unconnected, so they have no driver session id
    // yet.
    for (_kfx_session *session = server->sessions; session != nullptr; session = session->next_in_server)
        if (kfx_attach_session(session) != 0) return -1;
    return 0;
}

extern "C" int kfx_get_db_system_info(int n, int key, char *buffer, int length) {
    _kfx_server *server = kfx_info.servers;
    // New servers are put at the head of the list, so 1 is the newest driver.
    for (int i = 1; server != nullptr && i < n; ++i) server = server->next;
    if (n < 1 || server == nullptr) {
        kfx_errno = 505;
        return -1;
    }
    // Without this a negative length would turn into a huge size_t in the bound below; as 0 it
    // yields an empty string.
    if (length < 0) length = 0;
    std::string text;
    if (key == 103 || key == 104) {
        text = server->current->name;
        if (key == 104) {
            // The arguments are kept with the byte 1 between them; the caller gets commas instead.
            text = server->current->driverArgs != nullptr ? server->current->driverArgs : "";
            for (char &c : text)
                if (c == '\x01') c = ',';
        }
    } else {
        if (server->in == nullptr && attach_delayed_server(server) != 0) return -1;
        // The key travels as four bytes, highest first: 258 becomes 0, 0, 1, 2.
        unsigned char block[4] = {static_cast<unsigned char>(key >> 24), static_cast<unsigned char>(key >> 16),
                                  static_cast<unsigned char>(key >> 8), static_cast<unsigned char>(key)};
        commu = kfx_commu{};
        commu.code = EXE_SYSTEM;
        commu.exec_code = 9;
        commu.block = block;
        commu.block_length = 4;
        IpcStreams streams{server->in, server->out};
        if (client_commu(&streams) != 0) return -1;
        if (commu.block == nullptr || commu.block == block || commu.block_length == 0) return 0;
        text.assign(reinterpret_cast<const char *>(commu.block), static_cast<size_t>(commu.block_length));
    }
    // Every key is bounded by the caller's length; the terminator goes after what was copied.
    size_t copied = text.size() < static_cast<size_t>(length) ? text.size() : static_cast<size_t>(length);
    // With length 5 and a text of 8 characters, five are copied and the NUL goes to buffer[5], the
    // sixth byte.
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    return 0;
}
