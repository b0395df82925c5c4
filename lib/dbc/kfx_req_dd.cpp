// Dictionaries on demand: the tables a driver listed as missing are looked up (a name
// beginning with an upper-case letter in the new dictionary) and sent when they belong to it.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_trace.h"
#include "dbc/kfx_request_send.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_server.h"
#include "dbc/tabledef.h"
#include "qpd/qpd.h"

namespace {

// Serves a driver's list of missing tables by looking up each entry and sending its definition in
// a DD_INFO_TABLE round trip. The case of the first letter picks the dictionary mode for the
// lookup, and a nonzero mode found at the start is put back afterwards. The walk stops at the
// first failure, while a table that is not in the session's driver is passed over without an
// error.
constexpr int kModeCurrent = 1;
constexpr int kModeNew = 3;

bool tracing() { return kfx_trace_on(KFX_DEBUG_REQUESTS); }

// A saved mode of 0 is not restored, so the mode chosen for the entry then stays in force.
void restore_mode(int mode) {
    if (mode != 0 && mode != get_dd_mode()) init_dd_mode(mode);
}

}  // namespace

extern "C" int kfx_exec_map_dd(_kfx_session *session, _dd_table *table, int company) {
    _kfx_server *server = session->server;
    if ((table->flags & DDT_BLOB) && !(server->level & KFX_LEVEL_BLOB)) {
        LOG_MESG("WRONG_VERSION", 0, "The database driver does not support BLOB");
        kfx_errno = 511;
        return -1;
    }
    if (!server->in && attach_delayed_server(server) != 0) return -1;
    if (tracing())
        std::fprintf(stderr, "-> DD_INFO_TABLE: send DD of %s compnr %03d to server %p level %#o\n", table->name,
                     company, static_cast<void *>(server), server->level);
    // This overwrites the shared commu. A caller that still needs its own request must save it
    // first, as kfx_resolve_missing does.
    commu = kfx_commu{};
    commu.code = DD_INFO_TABLE;
    commu.session_id = session->driver_session_id;
    commu.dd_table = table;
    commu.company = company;
    int result = kfx_send_to_server(server);
    if (tracing()) {
        if (result == 0)
            std::fprintf(stderr, "<- DD_INFO_TABLE ok\n");
        else
            std::fprintf(stderr, "<- DD_INFO_TABLE failed errno %d\n", kfx_errno);
    }
    return result;
}

extern "C" int kfx_send_dd_to_server(_kfx_session *session, int n, const unsigned char *list, int company) {
    int mode = get_dd_mode();
    for (int i = 0; i < n; ++i) {
        const unsigned char *entry = list + i * KFX_DD_ENTRY_SIZE;
        // One byte longer than the name and zeroed, so a name that fills its whole field still
        // ends in a zero.
        char received[DD_TABLE_NAME_LEN + 1] = {};
        std::memcpy(received, entry, DD_TABLE_NAME_LEN);
        // Big-endian: bytes 0x01 0x2C give 1 * 256 + 44 = 300.
        int entry_company = entry[8] << 8 | entry[9];
        char name[DD_TABLE_NAME_LEN + 1];
        std::memcpy(name, received, sizeof name);
        bool upper = std::isupper(static_cast<unsigned char>(name[0])) != 0;
        // "Tabc" is looked up as "tabc" in mode 3, while received keeps the driver's spelling for
        // the messages.
        if (upper) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        init_dd_mode(upper ? kModeNew : kModeCurrent);
        _dd_table *table = ddtable(name);
        if (!table) {
            LOG_MESG("NO DD", 0, "Tname '%s' not found\n", received);
            kfx_errno = KFX_E_NO_DD;
            restore_mode(mode);
            return -1;
        }
        if (table_in_driver(name, session->server->current)) {
            if (kfx_exec_map_dd(session, table, company < 0 ? entry_company : company) != 0) {
                LOG_MESG("Sending DD", 0, "Sending DD '%s' failed\n", received);
                restore_mode(mode);
                return -1;
            }
        } else if (tracing()) {
            std::fprintf(stderr, "-- DD_INFO_TABLE: no send DD of %s to server %p level %#o\n", name,
                         static_cast<void *>(session->server), session->server->level);
        }
        restore_mode(mode);
    }
    return 0;
}
