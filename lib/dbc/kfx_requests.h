// The data requests on driver sessions: table actions over mirrors and audit copies with
// their undo, transaction actions with the audit drivers' notification data, session and
// system requests, reads by key, BLOB requests, dictionaries on demand, SQL packets, view
// messages and table alterations. Each is one or more complete round trips; 0 / -1 with
// kfx_errno (the driver's number for a refused request).
#pragma once

#include <cstdint>

struct _dd_table;
struct _kfx_server;
struct _kfx_session;
struct kfx_internal_cursor;
struct kfx_transaction;

// Most rounds of one missing-dictionary loop before it gives up with 513.
constexpr int KFX_DD_ROUNDS_MAX = 16;

// The locator and data of a BLOB request.
struct kfx_blob_request {
    const char *locator;  // table 0-7, company 8-10, column 11-18, lock id 19-26, uuid 27-48
    unsigned char *data;
    uint32_t data_size;  // in: bytes to append or room; out: the answer's size
    uint32_t offset;
};

extern "C" {

// A table action on the cursor, its copies (locked first) and audit copies; the argument is
// replaced by the last answer's. A failing copy undoes a mirrored create.
int kfx_do_exec_table(kfx_internal_cursor *cursor, uint32_t action, uint32_t *argument);
void undo_table_action(kfx_internal_cursor *first, kfx_internal_cursor *failing, uint32_t action);
int kfx_do_exec_db(_kfx_session *session, uint32_t action);
// The action to every audit session of the transaction (abort to the rest after a failure).
int kfx_do_audit_exec_db(kfx_transaction *transaction, uint32_t action);
// Frees the transaction's notification list.
void kfx_free_notifications(kfx_transaction *transaction);
// A non-empty answer block replaces *block and *length (kfx_do_exec_server: kfx_server.h).
int kfx_do_exec_session(_kfx_session *session, int code, const unsigned char **block, int *length);
// Reads the row of the key in row (which holds key_length key bytes; row_size bytes of room).
int kfx_do_exec_read_eq(kfx_internal_cursor *cursor, int kind, unsigned char *row, int row_size, int key_length,
                        const char *columns, int company);
int kfx_do_exec_blob(_kfx_session *session, int action, kfx_blob_request *request);
// Sends the dictionary of the table for the company on the session (511 BLOB unsupported).
int kfx_exec_map_dd(_kfx_session *session, _dd_table *table, int company);
// Sends the dictionaries of n missing-dictionary entries (10 bytes each) that belong to the
// session's driver; company -1 takes each entry's. 513 for a table the client lacks too.
int kfx_send_dd_to_server(_kfx_session *session, int n, const unsigned char *list, int company);
int kfx_sql_commu_packets(_kfx_server *server, const unsigned char *buffer, long length);
int kfx_exec_sql(_kfx_server *server, _kfx_session *session, void *view, intptr_t value, int *view_id, void *data);
// The driver's return value, or -1 (513 "Tname '%s' not found" for a table the client lacks).
int dbcSessionAlterTable(_kfx_session *session, const char *table, int company, uint32_t value);
// The name as the driver knows it (first letter upper-cased for a mode-3 record); into
// buffer (9 bytes) when that is needed or copy is set, else the record's own.
const char *ddname(const _dd_table *table, char *buffer, int copy);

}  // extern "C"
