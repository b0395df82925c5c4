// Detaching and stopping driver sessions and drivers, the idle sweep, the tree dump and
// the death handler.
#include "dbc/kfx_server.h"

#include <cstdio>
#include <cstdlib>

#include "al_1/debug_level.h"
#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/mal.h"
#include "dbc/dbc_layers.h"
#include "dbc/dbc_commu.h"
#include "nw_1/ipc.h"
#include "dbc/kfx_client.h"
#include "dbc/tabledef.h"
#include "dbc/kfx_table.h"

namespace {

// Starts as server_death, so kfx_server_death_handler has a handler to return before
// kfx_set_server_death_handler is called.
KfxDeathHandler g_deathHandler = server_death;

bool tracing() { return (KFX_DEBUG & 0x2) || (kfx_debug_mask() & 0x2); }

// Walks the address of the link rather than the session, so removing the head needs no special
// case: with A, B, C and B removed, p ends at A's link, which then gets C. The member pointer
// selects the transaction's or the server's list. The removed session keeps its own old link.
bool unlink(_kfx_session *&head, _kfx_session *session, _kfx_session *_kfx_session::*link) {
    for (_kfx_session **p = &head; *p != nullptr; p = &((*p)->*link))
        if (*p == session) {
            *p = session->*link;
            return true;
        }
    return false;
}

bool debugSchedule() { return (DEBUG_LEVEL & 0x20) || (KFX_DEBUG & 0x1); }

// A driver that refuses to detach is let go all the same: closing the channel ends its side,
// and the second close reaps a local program. The request's error stays.
void closeChannel(_kfx_server *server) {
    int error = kfx_errno;
    if (server->out != nullptr) sclose(server->out);
    if (server->in != nullptr) sclose(server->in);
    // Null streams mark the driver as not connected: a later kfx_detach_session or
    // kfx_detach_server returns 0 without sending a request on the closed channel.
    server->in = server->out = nullptr;
    kfx_errno = error;
}

}  // namespace

// The result is the handler just stored, not the one it replaces; a caller that wants to put the
// old one back must read it with kfx_server_death_handler first.
extern "C" KfxDeathHandler kfx_set_server_death_handler(KfxDeathHandler handler) {
    g_deathHandler = handler;
    return handler;
}

extern "C" KfxDeathHandler kfx_server_death_handler(void) { return g_deathHandler; }

extern "C" void server_death(void) {
    log_mesg(__FILE__, __LINE__, "server_death", 0, "Detected server disconnection");
    // std::exit does not return, so under this handler a broken channel ends the process instead
    // of giving the request an error.
    std::exit(1);
}

extern "C" int kfx_detach_server(_kfx_server *server) {
    if (tracing()) std::fprintf(stderr, "-> DET_SERVER %p\n", static_cast<void *>(server));
    if (server->in == nullptr && server->out == nullptr) {
        if (tracing()) std::fprintf(stderr, "<- DET_SERVER ok (driver not activated)\n");
        return 0;
    }
    // commu is a shared request block; clearing it keeps the fields of an earlier request out of
    // this one.
    commu = kfx_commu{};
    commu.code = DET_SERVER;
    IpcStreams streams{server->in, server->out};
    int result = client_commu(&streams);
    if (tracing()) {
        if (result != 0)
            std::fprintf(stderr, "<- DET_SERVER failed error %d\n", kfx_errno);
        else
            std::fprintf(stderr, "<- DET_SERVER ok\n");
    }
    // result is already taken and closeChannel restores kfx_errno, so the caller still sees the
    // outcome of the request.
    closeChannel(server);
    return result;
}

extern "C" int kfx_detach_session(_kfx_session *session) {
    _kfx_server *server = session->server;
    // A session on an unconnected driver has nothing to detach at the other end, which counts as
    // success.
    if (server->in == nullptr) {
        if (tracing()) std::fprintf(stderr, "<- DET_SESSION ok (driver not activated)\n");
        return 0;
    }
    commu = kfx_commu{};
    commu.code = DET_SESSION;
    commu.session_id = session->driver_session_id;
    commu.mode = 2;
    IpcStreams streams{server->in, server->out};
    if (client_commu(&streams) != 0) {
        if (tracing())
            std::fprintf(stderr, "<- DET_SESSION s_id %d failed on server %p error %d\n", session->driver_session_id,
                         static_cast<void *>(server), kfx_errno);
        // Its stop fails at once, before the driver is detached: the channel goes now.
        closeChannel(server);
        return -1;
    }
    // The stop is recorded once the driver has confirmed it; a refused detach has returned above.
    if (dbc_layers.vorp_session_records_on())
        dbc_layers.vorp_sess_kfx_stop(session->transaction->id, server->host_id, server->pid,
                                      session->driver_session_id);
    return 0;
}

extern "C" int kfx_unlink_session_from_trans(_kfx_session *session) {
    return session->transaction != nullptr &&
                   unlink(session->transaction->sessions, session, &_kfx_session::next_in_trans)
               ? 0
               : -1;
}

extern "C" int kfx_unlink_session_from_server(_kfx_session *session) {
    return unlink(session->server->sessions, session, &_kfx_session::next_in_server) ? 0 : -1;
}

// The session must be out of both lists before the call, because it is freed at the end. Its
// tables are closed and the two layers are told while the driver session still exists; the detach
// comes after them, and the count drops once the driver has let go.
extern "C" int stop_one_session(_kfx_session *session) {
    if (close_session_tables(session) != 0) return -1;
    dbc_layers.sql_agent_flush_session(session);
    dbc_layers.qpc_on_detach_session(session);
    if (kfx_detach_session(session) != 0) return -1;
    --session->server->session_count;
    mal_free(session);
    return 0;
}

extern "C" int stop_one_server(_kfx_server *server) {
    // The head is taken off the server's list by hand, so a search is needed in the transaction's
    // list alone.
    while (_kfx_session *session = server->sessions) {
        server->sessions = session->next_in_server;
        if (kfx_unlink_session_from_trans(session) != 0) {
            log_mesg(__FILE__, __LINE__, "Remove session", 0, "Warning: Session not in transaction's list.");
            kfx_errno = 215;
            return -1;
        }
        if (stop_one_session(session) != 0) return -1;
    }
    dbc_layers.sql_agent_end_server(server);
    int result = kfx_detach_server(server);
    mal_free(server);
    return result;
}

// Counts records, connected or not, so put-off drivers are included. The result is also the
// highest n that kfx_get_db_system_info accepts.
extern "C" int kfx_get_nr_drivers(void) {
    int count = 0;
    for (_kfx_server *s = kfx_info.servers; s != nullptr; s = s->next) ++count;
    return count;
}

// One call is one idle round. A session in use goes back to zero rounds, an idle one ages until
// its server's idle_limit and is then stopped. A server ages in the same way while it has no
// sessions, up to kfx_info.max_server_schedule.
extern "C" int kfx_schedule(void) {
    if (debugSchedule()) dump_s_tree("before schedule", 0);
    for (_kfx_server **link = &kfx_info.servers; *link != nullptr;) {
        _kfx_server *server = *link;
        for (_kfx_session *session = server->sessions, *next; session != nullptr; session = next) {
            // Read before the body runs, because stop_one_session frees the session.
            next = session->next_in_server;
            if (session_has_open_table(session) || dbc_layers.qpc_session_used(session)) {
                session->idle_rounds = 0;
                continue;
            }
            // Idle sessions of an in-process driver do not age, so the sweep leaves them in place,
            // and their server keeps being counted as busy below.
            if (server->attach_flags & KFX_ATTACH_IN_PROCESS) continue;
            // With idle_limit 3, an unused session survives rounds 1 and 2 and is stopped in round
            // 3.
            if (++session->idle_rounds < server->idle_limit) continue;
            kfx_unlink_session_from_server(session);
            if (kfx_unlink_session_from_trans(session) != 0) {
                log_mesg(__FILE__, __LINE__, "Remove session", 0, "Warning: Session not in trans's list");
                kfx_errno = 215;
                return -1;
            }
            if (stop_one_session(session) != 0) return -1;
        }
        // A server that lost its last session in the loop above starts ageing in this same round,
        // so a max_server_schedule of 1 stops it at once.
        if (server->sessions != nullptr) {
            server->idle_rounds = 0;
        } else if (++server->idle_rounds >= kfx_info.max_server_schedule) {
            *link = server->next;
            // The list already skips this server, so it can be freed; link stays where it is and
            // now leads to the following server.
            if (stop_one_server(server) != 0) return -1;
            continue;
        }
        link = &server->next;
    }
    if (debugSchedule()) dump_s_tree("after schedule", 0);
    return 0;
}

// The header line shows the session_count field while the lines below come from walking the list,
// so a count that has drifted from the list shows up. Type 0 stands for a server without a current
// alternative, id 0 for a session without a transaction.
extern "C" void dump_s_tree(const char *title, int number) {
    std::fprintf(stderr, "***************** %s %d **************\n", title, number);
    for (_kfx_server *server = kfx_info.servers; server != nullptr; server = server->next) {
        std::fprintf(stderr, "--- server %p, type %d, sessions %d ---\n", static_cast<void *>(server),
                     server->current != nullptr ? static_cast<int>(server_kfx_type(server->current)) : 0,
                     server->session_count);
        for (_kfx_session *session = server->sessions; session != nullptr; session = session->next_in_server)
            std::fprintf(stderr, "{[%d] }\n", session->transaction != nullptr ? session->transaction->id : 0);
    }
    std::fprintf(stderr, "*****************************************************\n");
}
