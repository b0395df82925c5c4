// Drivers and driver sessions: one record per connected driver and one per transaction
// and driver, how they are made, detached and swept when idle.
#pragma once

#include <cstdint>

#include "al_1/stream.h"

struct server_spec;
struct serv_spec;
struct kfx_transaction;

// Attach flag of an in-process driver library.
constexpr uint32_t KFX_ATTACH_IN_PROCESS = 0x1000;

struct _kfx_session;

struct _kfx_server {
    _kfx_server *next;
    _kfx_session *sessions;  // newest first
    int32_t max_sessions;
    int32_t session_count;
    int32_t pid;
    serv_spec *current;  // the alternative tried or attached
    server_spec *chain;  // the chain the server was made for
    Stream *in, *out;    // both null while not connected
    uint32_t level;
    uint8_t idle_limit;
    uint8_t idle_rounds;
    int32_t host_id;
    int32_t server_id;
    int32_t sql_protocol;
    uint32_t attach_flags;
};

struct _kfx_session {
    _kfx_session *next_in_trans;
    _kfx_session *next_in_server;
    kfx_transaction *transaction;
    _kfx_server *server;
    void *tables;
    int32_t driver_session_id;
    uint8_t flags;
    uint8_t idle_rounds;
    int32_t client_session_number;
    struct kfx_ref_link *ref_cursors;  // the shared parent cursors of references
};

typedef void (*KfxDeathHandler)(void);

extern "C" {

// Stores the handler the transport calls when a driver channel breaks; returns it.
KfxDeathHandler kfx_set_server_death_handler(KfxDeathHandler handler);
KfxDeathHandler kfx_server_death_handler(void);
// The default handler: logs "Detected server disconnection" and exits with status 1.
void server_death(void);

// 0, or -1 with the request's error; the channel is closed and a local driver reaped either way.
int kfx_detach_server(_kfx_server *server);
// 0, or -1 with the request's error after closing the driver's channel (and reaping it).
int kfx_detach_session(_kfx_session *session);
// Unlinks nothing: detaches one session that its caller unlinked and frees it. 0 or -1.
int stop_one_session(_kfx_session *session);
// Stops the server's remaining sessions, detaches and frees it (also when the driver refuses
// to detach). 0 or -1 (215 lists).
int stop_one_server(_kfx_server *server);
// Takes the session out of its transaction's list; 0, or -1 when it is not there.
int kfx_unlink_session_from_trans(_kfx_session *session);
int kfx_unlink_session_from_server(_kfx_session *session);

int kfx_get_nr_drivers(void);
// The idle sweep. 0, or -1 with kfx_errno.
int kfx_schedule(void);
void dump_s_tree(const char *title, int number);

}  // extern "C"

extern "C" {

// Connects and greets the driver of the server's current element. 0 or -1 with kfx_errno.
int kfx_attach_server(_kfx_server *server);
int kfx_attach_session(_kfx_session *session);
// The version exchange and the server name of a newly connected driver; 0 or -1.
int init_kfx_server(_kfx_server *server);
int kfx_send_permission(_kfx_server *server);
int kfx_send_auditcols(_kfx_server *server);
int kfx_send_compnr_info(_kfx_server *server);
// Connects a put-off (audit) driver and attaches its sessions; -1 with 505 when it cannot.
int attach_delayed_server(_kfx_server *server);
// The constructors; null with kfx_errno (a chain's first error, else 505; 501 no memory).
_kfx_session *get_new_kfx_server_and_session(server_spec *chain, kfx_transaction *transaction, int flag);
_kfx_session *get_new_kfx_session(_kfx_server *server, kfx_transaction *transaction);
// The transaction's driver session for the chain (reused, a free slot, or a new driver). 0 or -1.
int kfx_sql_get_server(server_spec *chain, int transaction_id, _kfx_session **session, _kfx_server **server, int flag);
// A property of the n-th driver (1 newest): 103 name, 104 driverArgs, else asked of the driver.
// At most length characters and a NUL: the buffer holds length + 1 bytes. 0, or -1 (505, the request's error).
int kfx_get_db_system_info(int n, int key, char *buffer, int length);
// EXE_SYSTEM with the code and *block of *length bytes, connecting a put-off driver first.
// *length becomes the answer's length (0 when empty); a non-empty answer replaces *block
// (it lives in the request buffer until the next request). 0, or -1 with kfx_errno.
int kfx_do_exec_server(_kfx_server *server, int code, const unsigned char **block, int *length);

}  // extern "C"
