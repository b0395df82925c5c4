// One EXE_UPDATE exchange of a driver session: the body of its marked tables, and after an
// answer 513 the dictionaries and the continuation request, which carries no tables.
#include <cstdio>
#include <cstring>

#include "al_1/kfx_errno.h"
#include "al_1/stream.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_layers.h"
#include "dbc/dbc_rds.h"
#include "dbc/dbc_trace.h"
#include "dbc/dbc_wire.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_request_send.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table.h"
#include "dbc/kfx_updates.h"
#include "qpd/qpd.h"

namespace {

// Sends the buffered updates of one driver session and repeats the request while the server asks
// for dictionaries. send_upd_buffer fills the global commu record and starts the exchange;
// dbc_send_updates writes the body from the session stored in it. The two communicate through this
// flag on the session: when set, the body is an empty table list. Tables take part when their
// entry carries KFX_ENTRY_FLUSH.
constexpr uint8_t kContinuation = 0x1;

bool tracing() { return kfx_trace_on(KFX_DEBUG_REQUESTS); }

// Falls back to a pending cursor, because a table whose cursors are closed can still have rows to
// flush.
kfx_internal_cursor *first_cursor(const kfx_table_entry *e) { return e->open ? e->open : e->pending; }

void trace_send(const char *name, _kfx_session *s) {
    if (tracing())
        std::fprintf(stderr, "-> %s: session %p t_id %d name %s from server %p\n", name, static_cast<void *>(s),
                     s->transaction->id, s->transaction->name, static_cast<void *>(s->server));
}

void trace_answer(const kfx_transaction *t) {
    if (!tracing()) return;
    if (commu.result == KFX_E_UPDATE)
        std::fprintf(stderr, "<- EXE_UPDATE: Error in BufUpd: err %d table %s%03d dub_id %d extra '%s'\n",
                     t->detail_error, t->detail_table, t->detail_compnr, 0,
                     t->detail_text ? t->detail_text : "<empty>");
    else
        std::fprintf(stderr, "<- EXE_UPDATE: returns %d\n", commu.result);
}

}  // namespace

extern "C" int dbc_send_updates(kfx_commu *record, Stream *output) {
    using namespace dbc_wire;
    auto *session = static_cast<_kfx_session *>(record->update_session);
    if (!session || !dbc_rds.write_to_sp) {
        kfx_errno = KFX_E_ILLEGAL_STATE;
        return -1;
    }
    if (session->flags & kContinuation) {
        // The mark holds for one body only; it is cleared here and set again for each further
        // continuation.
        session->flags &= static_cast<uint8_t>(~kContinuation);
        return put_u16(output, 0) ? 0 : -1;
    }
    // The count goes out before the tables, so the marked entries are counted in a pass of their
    // own; both loops must use the same test.
    int count = 0;
    for (auto *e = static_cast<kfx_table_entry *>(session->tables); e; e = e->next)
        if (e->flags & KFX_ENTRY_FLUSH) ++count;
    if (!put_u16(output, count)) return -1;
    for (auto *e = static_cast<kfx_table_entry *>(session->tables); e; e = e->next) {
        if (!(e->flags & KFX_ENTRY_FLUSH)) continue;
        kfx_internal_cursor *c = first_cursor(e);
        char name[DD_TABLE_NAME_LEN + 1] = {};
        ddname(e->info->table, name, 1);
        char fixed[DD_TABLE_NAME_LEN];
        // The table name is sent at fixed length, padded with blanks and without a closing null.
        std::memset(fixed, ' ', sizeof fixed);
        std::memcpy(fixed, name, std::strlen(name));
        RDS *set = c->share->dub->update_actions;
        if (tracing()) {
            std::fprintf(stderr, "Update actions on %s%03d\n", name, c->share->logical);
            if (dbc_rds.dump_rows) dbc_rds.dump_rows(set, 0);
        }
        if (!put_bytes(output, fixed, sizeof fixed) || !put_u16(output, c->share->logical) ||
            dbc_rds.write_to_sp(set, output) != 0)
            return -1;
    }
    return 0;
}

extern "C" int send_upd_buffer(_kfx_session *session) {
    _kfx_server *server = session->server;
    if (!server->in && attach_delayed_server(server) != 0) return -1;
    kfx_transaction *t = session->transaction;
    unsigned char area[KFX_UPDATE_DD_AREA];
    area[0] = 0;
    kfx_detail_error detail{};
    // The continuation is the session's mark: the body writer sends no tables then.
    auto fill = [&]() {
        commu = kfx_commu{};
        commu.code = EXE_UPDATE;
        commu.session_id = session->driver_session_id;
        commu.dd_buffer = area;
        commu.dd_buffer_size = sizeof area;
        commu.update_session = session;
        // The record's text pointer is lent to the exchange and taken back by keep_detail, which
        // stores whatever pointer is there afterwards.
        detail.text = t->detail_text;
        commu.detail = &detail;
    };
    auto keep_detail = [&]() {
        t->detail_text = detail.text;
        // Table, company and number are replaced only by a real update error; after other results
        // the record keeps its earlier ones.
        if (commu.result != KFX_E_UPDATE || !detail.number) return;
        t->detail_error = detail.number;
        std::memcpy(t->detail_table, detail.table, sizeof t->detail_table);
        t->detail_compnr = static_cast<short>(detail.company);
    };
    fill();
    trace_send("EXE_UPDATE", session);
    // A mark left by an earlier exchange would make this first request go out without its tables.
    session->flags &= static_cast<uint8_t>(~kContinuation);
    int result = kfx_send_to_server(server);
    keep_detail();
    for (int round = 0; result != 0 && commu.result == KFX_E_NO_DD; ++round) {
        // After KFX_DD_ROUNDS_MAX rounds of dictionaries, one more request for them ends the
        // update with KFX_E_NO_DD instead of looping on.
        if (round == KFX_DD_ROUNDS_MAX) {
            kfx_errno = KFX_E_NO_DD;
            return -1;
        }
        // The first four bytes are the number of missing dictionaries, high byte first: 0, 0, 1, 2
        // means 258. The list itself starts at byte 4.
        int n = area[0] << 24 | area[1] << 16 | area[2] << 8 | area[3];
        if (tracing()) kfx_trace_missing("<- EXE_UPDATE", area);
        // Copied because area is still the buffer attached to commu, and sending the dictionaries
        // must not depend on it staying unchanged.
        unsigned char list[sizeof area];
        std::memcpy(list, area, sizeof list);
        if (kfx_send_dd_to_server(session, n, list + 4, -1) != 0) return -1;
        // Sets up commu again from scratch for the next EXE_UPDATE, still holding the same
        // session; the mark set after it makes the body writer send no tables.
        fill();
        session->flags |= kContinuation;
        trace_send("EXE_UPDATE2", session);
        result = kfx_send_to_server(server);
        keep_detail();
    }
    trace_answer(t);
    if (t->locklog) {
        // Saved and put back so that the caller sees the error of the update, not one from writing
        // the lock log.
        int error = kfx_errno;
        dbc_layers.locklog_store_session_flush(session, error);
        kfx_errno = error;
    }
    return result;
}
