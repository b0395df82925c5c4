// Session and system requests, reads by key, BLOB requests, SQL packets, view messages and
// table alterations on driver sessions.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_trace.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_request_send.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table.h"
#include "qpd/qpd.h"

namespace {

// Carries session, read, BLOB, SQL and alter requests to a driver. Each operation fills the shared
// commu, makes a round trip and takes its answer back out of commu. A driver without an input
// stream is attached first, except for session code 2, which then succeeds without being sent.
// Reads by key and table alterations can take several rounds, because a driver may answer that it
// lacks dictionaries; these are sent and the request is repeated.
constexpr int kSessionName = 2;
constexpr int kModeCurrent = 1;
constexpr int kModeNew = 3;

bool tracing() { return kfx_trace_on(KFX_DEBUG_REQUESTS); }

// Turns a null block into an empty string, so the traces do not hand null to %.*s. The block needs
// no terminator, as the length limits the print.
const char *text_of(const unsigned char *block) {
    return reinterpret_cast<const char *>(block ? block : reinterpret_cast<const unsigned char *>(""));
}

// One round trip of a request with a code and a block; the answer block in commu.
int exec_block(_kfx_server *server, int code, int request, int session_id, const unsigned char *block, int length) {
    // Attaching comes before commu is filled, so a request made during the attach cannot overwrite
    // this one.
    if (!server->in && attach_delayed_server(server) != 0) return -1;
    commu = kfx_commu{};
    commu.code = static_cast<unsigned char>(request);
    commu.session_id = session_id;
    commu.exec_code = code;
    commu.block = block;
    commu.block_length = length;
    return kfx_send_to_server(server);
}

const char *read_kind_name(int kind) {
    static const char *const names[] = {"READ_EQ", "READ_EQ_LOCK", "READ_EQ_REF_LOCK"};
    return kind >= 0 && kind < 3 ? names[kind] : "???";
}

// Subtracting KFX_BLOB_READ makes the first action index 0, which relies on the codes being
// consecutive and in the order of the names.
const char *blob_action_name(int action) {
    static const char *const names[] = {"blob.read", "blob.append", "blob.clear", "blob.size"};
    return action >= KFX_BLOB_READ && action <= KFX_BLOB_SIZE ? names[action - KFX_BLOB_READ] : "???";
}

}  // namespace

extern "C" int kfx_do_exec_session(_kfx_session *session, int code, const unsigned char **block, int *length) {
    _kfx_server *server = session->server;
    if (tracing())
        std::fprintf(stderr, "-> EXE_SESSION on server %p s_id %d code %ld msglen %d (%.*s)\n",
                     static_cast<void *>(server), session->driver_session_id, static_cast<long>(code), *length, *length,
                     text_of(*block));
    // This code alone does not start a driver. The caller's block and length stay as they were.
    if (code == kSessionName && !server->in) {
        if (tracing()) std::fprintf(stderr, "<- EXE_SESSION ok (driver not activated)\n");
        return 0;
    }
    if (exec_block(server, code, EXE_SESSION, session->driver_session_id, *block, *length) != 0) {
        if (tracing()) std::fprintf(stderr, "<- EXE_SESSION error %d\n", kfx_errno);
        return -1;
    }
    // An answer length of 0 leaves the caller's values alone, so after a success they may still
    // describe the request. Otherwise the pointer is taken from commu without a copy.
    if (commu.block_length > 0) {
        *block = commu.block;
        *length = commu.block_length;
        if (tracing()) std::fprintf(stderr, "<- EXE_SESSION answer len %d (%.*s)\n", *length, *length, text_of(*block));
    }
    return 0;
}

extern "C" int kfx_do_exec_read_eq(kfx_internal_cursor *cursor, int kind, unsigned char *row, int row_size,
                                   int key_length, const char *, int company) {
    _kfx_session *session = cursor->entry->session;
    char name[DD_TABLE_NAME_LEN + 1];
    ddname(cursor->entry->info->table, name, 1);
    if (tracing()) {
        std::fprintf(stderr, "-> EXE_ROW_CNTR on cursor %p (%s%03d) arg : %s\n", static_cast<void *>(cursor), name,
                     company, read_kind_name(kind));
        kfx_trace_bytes("Send row : ", row, key_length);
    }
    if (!session->server->in && attach_delayed_server(session->server) != 0) return -1;
    // The key sits in row, which is also handed over as the place for the answer. The copy keeps
    // the key bytes intact for a resend after missing dictionaries.
    std::vector<unsigned char> key(row, row + key_length);
    commu = kfx_commu{};
    commu.code = EXE_ROW_CNTR;
    commu.session_id = session->driver_session_id;
    commu.table_name = name;
    commu.company = company;
    commu.read_kind = kind;
    commu.key_length = key_length;
    commu.key = key.data();
    commu.row = row;
    commu.row_size = row_size;
    int result = kfx_send_to_server(session->server);
    // Only the missing-dictionary answer is tried again. The resend uses the same pointers, so
    // name and key must live until this call returns.
    if (result != 0 && commu.result == KFX_E_NO_DD) result = kfx_resolve_missing(session, "<- EXE_ROW_CNTR");
    if (result != 0) {
        if (tracing()) {
            std::fprintf(stderr, "No row\n");
            std::fprintf(stderr, "<- EXE_ROW_CNTR failed errno %d\n", kfx_errno);
        }
        return -1;
    }
    if (tracing()) kfx_trace_bytes("Rcvd row : ", row, commu.row_length);
    return 0;
}

extern "C" int kfx_do_exec_blob(_kfx_session *session, int action, kfx_blob_request *request) {
    _kfx_server *server = session->server;
    if (!server->in && attach_delayed_server(server) != 0) return -1;
    if (!(server->level & KFX_LEVEL_BLOB)) {
        LOG_MESG("WRONG_VERSION", 0, "The database driver does not support BLOB");
        kfx_errno = 511;
        return -1;
    }
    const char *l = request->locator;
    // The fixed offsets below need 49 characters, so a shorter locator is refused. strnlen stops
    // at 49 and does not need a terminator.
    if (!l || strnlen(l, 49) < 49) {
        kfx_errno = KFX_E_ILLEGAL_ARGUMENT;
        return -1;
    }
    // A locator that starts with "abcde100300text    " gives table abcde100, company 300 and
    // column text. Only the column loses its trailing blanks; the table name keeps its eight
    // characters.
    std::string table(l, 8), column(l + 11, 8);
    int company = std::atoi(std::string(l + 8, 3).c_str());
    while (!column.empty() && column.back() == ' ') column.pop_back();
    const char *uuid = l + 27;
    if (tracing())
        std::fprintf(stderr,
                     "-> EXE_BLOB (server %d, session %d, action %s, column %s.%s compnr %d uuid %.*s, offset %d, "
                     "data_size %d )\n",
                     server->server_id, session->driver_session_id, blob_action_name(action), table.c_str(),
                     column.c_str(), company, KFX_BLOB_UUID_SIZE, uuid, static_cast<int>(request->offset),
                     static_cast<int>(request->data_size));
    commu = kfx_commu{};
    commu.code = EXE_BLOB;
    commu.session_id = session->driver_session_id;
    commu.action = static_cast<uint32_t>(action);
    commu.table_name = table.c_str();
    commu.column_name = column.c_str();
    commu.company = company;
    commu.blob_offset = request->offset;
    commu.data_size = request->data_size;
    // Points into the caller's locator and has no terminator of its own, which is why the traces
    // bound it with KFX_BLOB_UUID_SIZE.
    commu.uuid = uuid;
    commu.data = request->data;
    int result = kfx_send_to_server(server);
    if (tracing())
        std::fprintf(stderr,
                     "<- EXE_BLOB returns %d (server %d, session %d, action %s, uuid %.*s, offset %d, data_size %d )\n",
                     result, server->server_id, session->driver_session_id, blob_action_name(action),
                     KFX_BLOB_UUID_SIZE, uuid, static_cast<int>(request->offset), static_cast<int>(commu.data_size));
    if (result != 0) return -1;
    // Updated only on success, so after a failure the request still holds the size the caller put
    // in.
    request->data_size = commu.data_size;
    return 0;
}

extern "C" int kfx_sql_commu_packets(_kfx_server *server, const unsigned char *buffer, long length) {
    if (tracing()) std::fprintf(stderr, "-> SQL_MESSAGE\n");
    if (!server->in && attach_delayed_server(server) != 0) return -1;
    // The request is addressed to the server alone, so the session id keeps the value that the
    // reset gives it.
    commu = kfx_commu{};
    commu.code = SQL_MESSAGE;
    commu.sql_data = buffer;
    commu.sql_length = length;
    int result = kfx_send_to_server(server);
    if (tracing()) std::fprintf(stderr, "<- SQL_MESSAGE ret %d\n", result);
    return result;
}

extern "C" int kfx_exec_sql(_kfx_server *server, _kfx_session *session, void *view, intptr_t value, int *view_id,
                            void *data) {
    if (tracing())
        std::fprintf(stderr, "-> SQL_MESSAGE: do sql_function on view %p from session %p\n", view,
                     static_cast<void *>(session));
    if (!server->in && attach_delayed_server(server) != 0) return -1;
    // Kept because both the trace and the decision below need the id from before the call.
    int was = *view_id;
    commu = kfx_commu{};
    commu.code = TOLVANI_SQL;
    commu.session_id = session->driver_session_id;
    commu.view_id = was;
    commu.view = view;
    commu.view_value = value;
    commu.view_data = data;
    int result = kfx_send_to_server(server);
    if (tracing()) std::fprintf(stderr, "<- SQL_MESSAGE returns %d view_id %d (was %d)\n", result, commu.view_id, was);
    if (result != 0) return -1;
    // Only a view without an id takes the answer's: from 0, an answer of 7 stores 7, while an id
    // of 5 stays 5 whatever comes back.
    if (was == 0) *view_id = commu.view_id;
    return 0;
}

extern "C" int dbcSessionAlterTable(_kfx_session *session, const char *table, int company, uint32_t value) {
    int mode = get_dd_mode();
    init_dd_mode(kModeNew);
    _dd_table *record = ddtable(table);
    // The mode is put back before the result is checked, so the error return leaves it restored
    // too. A former mode of 0 becomes 1.
    init_dd_mode(mode ? mode : kModeCurrent);
    if (!record) {
        LOG_MESG("NO DD", 0, "Tname '%s' not found\n", table);
        kfx_errno = KFX_E_NO_DD;
        return -1;
    }
    _kfx_server *server = session->server;
    if (!server->in && attach_delayed_server(server) != 0) return -1;
    std::vector<unsigned char> row(record->default_row, record->default_row + record->int_len);
    if (tracing())
        std::fprintf(stderr, "-> ALTER_TABLE: send alter table %s compnr %d to server %p session id %d\n", table,
                     company, static_cast<void *>(server), session->driver_session_id);
    // Builds the whole request anew on each try, because sending dictionaries in between
    // overwrites commu.
    auto send = [&]() {
        commu = kfx_commu{};
        commu.code = ALTER_TABLE;
        commu.table_name = table;
        commu.company = company;
        commu.alteration = value;
        commu.session_id = session->driver_session_id;
        commu.default_row_length = record->int_len;
        commu.default_row = row.data();
        return kfx_send_to_server(server);
    };
    int result = send();
    // Rounds 0 to 15 each send the listed dictionaries and try again, so there are at most 17
    // sends: the first and 16 repeats. Round 16 gives up.
    for (int round = 0; result != 0 && commu.result == KFX_E_NO_DD; ++round) {
        if (round == KFX_DD_ROUNDS_MAX) {
            kfx_errno = KFX_E_NO_DD;
            break;
        }
        int n = commu.alter_missing_count;
        // Gives the list the layout kfx_trace_missing takes elsewhere, a four-byte count before
        // the entries: two tables give 0 0 0 2. The copy also outlives the dictionary sends, which
        // reuse commu.
        unsigned char list[4 + sizeof commu.alter_missing] = {0, 0, 0, static_cast<unsigned char>(n)};
        std::memcpy(list + 4, commu.alter_missing, sizeof commu.alter_missing);
        if (tracing()) kfx_trace_missing("<- ALTER_TABLE", list);
        if (kfx_send_dd_to_server(session, n, list + 4, -1) != 0) break;
        result = send();
    }
    // Both breaks leave result nonzero and so end here as -1. After a success the driver's own
    // return value is passed on, whatever it is.
    int answer = result == 0 ? commu.alter_return : -1;
    if (tracing()) std::fprintf(stderr, "<- ALTER_TABLE returns %d\n", answer);
    return answer;
}
