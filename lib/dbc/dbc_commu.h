// The request record commu, the codec tables and the round trip to a driver. One request is
// in flight in the process at a time; commu, in_buf and the SQL receive buffer rely on that.
#pragma once

#include <cstdint>

#include "dbc/dbc_commu_format.h"

struct Stream;
struct IpcStreams;

// A notification entry of an EXE_DB_CNTR answer (allocation flags 0x32, freed by its owner).
struct kfx_notification {
    kfx_notification *next;
    char name[KFX_NOTIFY_NAME_MAX + 1];
    int value1;  // u16
    int value2;  // u16
    uint32_t value3;
};

// The detail error of a failed buffered update (answer 520); text allocated with flags 0x32.
struct kfx_detail_error {
    int number;
    char table[KFX_TABLE_NAME_SIZE + 1];
    int company;
    char *text;
};

// Answer fields overwrite input fields of the same request where the comments say so.
struct kfx_commu {
    unsigned char code;
    int result;
    bool inprocess;      // set by client_commu: the driver is an in-process library
    bool caller_traces;  // the sending operation traces the request and its answer itself

    int session_id;  // driver session id: in for most codes, out for ATT_SESSION

    // ATT_SERVER
    int server_id;
    const char *logon_name;
    const char *tools_release;
    const char *server_name;
    const char *server_spec;
    // answer
    int max_sessions;
    int driver_pid;
    int level_flags;
    int sql_protocol;
    int idle_limit;

    const char *transaction_name;  // ATT_SESSION
    int mode;                      // DET_SESSION (2)

    // EXE_TBL_CNTR, EXE_ROW_CNTR, ALTER_TABLE, EXE_BLOB
    const char *table_name;
    bool upper_first;  // data-dictionary mode 3: the table name's first letter upper-cased
    int company;
    uint32_t action;
    uint32_t argument;  // EXE_TBL_CNTR: answer overwrites it
    uint32_t sequence;

    // EXE_DB_CNTR: the transaction's notification values (in and out) and list (out)
    bool notify_active;
    uint32_t notify[3];
    uint32_t *transaction_notify;          // null: the values are kept in the record only
    kfx_notification **notification_list;  // entries are put at its head

    // EXE_SESSION, EXE_SYSTEM: request block, then the answer block (in in_buf)
    int exec_code;
    int block_length;
    const unsigned char *block;

    // SQL_MESSAGE: request bytes; the answer is sql_answer / sql_answer_length
    long sql_length;
    const unsigned char *sql_data;
    unsigned char *sql_answer;
    long sql_answer_length;

    // EXE_UPDATE: the caller's buffer for a missing-dictionary list, and the detail error
    bool update_continuation;  // resend after 513: table count 0 instead of the body
    void *update_session;      // the driver session whose buffered updates the body carries
    unsigned char *dd_buffer;
    int dd_buffer_size;
    kfx_detail_error *detail;

    // EXE_ROW_CNTR: read kind, key; the row goes into the caller's buffer
    int read_kind;
    int key_length;
    const unsigned char *key;
    unsigned char *row;
    int row_size;
    int row_length;

    // ALTER_TABLE
    uint32_t alteration;
    uint32_t default_row_length;
    const unsigned char *default_row;
    int alter_missing_count;
    unsigned char alter_missing[2 * KFX_DD_ENTRY_SIZE];
    int alter_return;

    // TOLVANI_SQL
    int view_id;
    void *view;
    intptr_t view_value;
    void *view_data;

    // EXE_BLOB
    const char *column_name;
    uint32_t blob_offset;
    uint32_t data_size;  // in: bytes to append / room of data; out: bytes read or size
    const char *uuid;    // 22 bytes
    unsigned char *data;

    // DD_INFO_TABLE: the table's dictionary record for the body writer
    const void *dd_table;

    // Answers with 513: the missing-dictionary list as received (u32 n, n entries of 10)
    const unsigned char *dd_missing;
};

typedef int (*kfx_send_fn)(kfx_commu *record, Stream *output);
typedef int (*kfx_get_fn)(kfx_commu *record, Stream *input);

extern "C" {

// The one request record of the process.
extern kfx_commu commu;
// The receive area of answer blocks and missing-dictionary lists.
extern unsigned char in_buf[KFX_IN_BUF_SIZE];

// Installs the codec tables and reads KFX_DEBUG; returns 0.
int kfx_init_commu(void);
// The tables, indexed by request code (null for a code that does not exist).
kfx_send_fn *client_send_commu_funcs(void);
kfx_get_fn *client_get_commu_funcs(void);

// One round trip of the request in commu with the driver on streams: 0 when the result is
// 0, else -1 with kfx_errno = the result. An encoder failure sends nothing (kfx_errno as the
// encoder left it); a decoder failure keeps the decoder's kfx_errno. A driver answer that
// breaks the protocol takes the lost-connection path (kfx_errno 522 when it returns).
int client_commu(IpcStreams *streams);

// The KFX_DEBUG mask read at kfx_init_commu (bit 0x2: request traces on standard error).
int kfx_debug_mask(void);
void kfx_set_debug_mask(int mask);

// The encoders and decoders, named by stem.
int client_send_commu_attach_server(kfx_commu *, Stream *);
int client_get_commu_attach_server(kfx_commu *, Stream *);
int client_send_commu_detach_server(kfx_commu *, Stream *);
int client_get_commu_detach_server(kfx_commu *, Stream *);
int client_send_commu_attach_session(kfx_commu *, Stream *);
int client_get_commu_attach_session(kfx_commu *, Stream *);
int client_send_commu_detach_session(kfx_commu *, Stream *);
int client_get_commu_detach_session(kfx_commu *, Stream *);
int client_send_commu_exec_table(kfx_commu *, Stream *);
int client_get_commu_exec_table(kfx_commu *, Stream *);
int client_send_commu_exec_db(kfx_commu *, Stream *);
int client_get_commu_exec_db(kfx_commu *, Stream *);
int client_send_commu_exec_session(kfx_commu *, Stream *);
int client_get_commu_exec_session(kfx_commu *, Stream *);
int client_send_commu_exec_server(kfx_commu *, Stream *);
int client_get_commu_exec_server(kfx_commu *, Stream *);
int client_send_commu_ddinfo(kfx_commu *, Stream *);
int client_get_commu_ddinfo(kfx_commu *, Stream *);
int client_send_commu_permission(kfx_commu *, Stream *);
int client_get_commu_permission(kfx_commu *, Stream *);
int client_send_commu_sql(kfx_commu *, Stream *);
int client_get_commu_sql(kfx_commu *, Stream *);
int client_send_commu_update(kfx_commu *, Stream *);
int client_get_commu_update(kfx_commu *, Stream *);
int client_send_commu_exec_row(kfx_commu *, Stream *);
int client_get_commu_exec_row(kfx_commu *, Stream *);
int client_send_commu_compnr(kfx_commu *, Stream *);
int client_get_commu_compnr(kfx_commu *, Stream *);
int client_send_commu_auditcols(kfx_commu *, Stream *);
int client_get_commu_auditcols(kfx_commu *, Stream *);
int client_send_commu_alter_table(kfx_commu *, Stream *);
int client_get_commu_alter_table(kfx_commu *, Stream *);
int client_send_commu_tolvani_sql(kfx_commu *, Stream *);
int client_get_commu_tolvani_sql(kfx_commu *, Stream *);
int client_send_commu_exec_blob(kfx_commu *, Stream *);
int client_get_commu_exec_blob(kfx_commu *, Stream *);

}  // extern "C"
