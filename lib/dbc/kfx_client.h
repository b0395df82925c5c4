// The database client's life cycle: start-up, log-on, transactions (the sessions of the
// command protocol, ids 1-255), log-off, the client message and the user-record getters.
#pragma once

#include <cstdint>
#include <ctime>

struct _kfx_server;
struct _kfx_session;

// Most transaction ids in use at once.
constexpr int KFX_MAX_TRANS = 255;
constexpr int KFX_TRANS_NAME_MAX = 15;

// One transaction id that has been used; it lives until log-off.
struct kfx_transaction {
    kfx_transaction *next;
    _kfx_session *sessions;  // newest first
    void *open_tables;       // the table layer's cursors
    int id;
    char name[KFX_TRANS_NAME_MAX + 1];
    int detail_error;
    char detail_table[9];
    short detail_compnr;
    char *detail_text;
    int update_sequence;
    int32_t notification[3];
    void *notification_list;
    int default_query_timeout;
    int32_t start_time;
    unsigned char locklog;
    void *updated_tables;  // table entries changed in the transaction (kfx_table_entry)
    int32_t end_counter;   // commits and rollbacks so far
    uint32_t dlock_id;     // the delayed-lock id of the transaction's next delayed lock
    int dlock_memory;      // allocation id of the delayed locks' hashes and blocks, 0 when none
};

// The 17 client resources, loaded at log-on.
struct kfx_resources {
    int32_t ssts_set_rows;
    int32_t kfx_max_server_schedule;
    int32_t rds_full;
    int32_t kq_sql_trace;
    int32_t use_shm_info;
    int32_t kfx_debug;
    char *kfx_driver;
    int32_t log_locking_start;
    int32_t log_locking_end;
    int32_t log_locking_threshold;
    char *log_locking_logfile;
    int32_t dbcinit;
    int32_t audit_per_compnr;
    int32_t kelo_sql_trace;
    int32_t kelo_sql_stmt_cache_size;
    int32_t kelo_sql_cacherows;
    int32_t kelo_sql_soft_close_delay;
};

// The client state, one per process.
struct kfx_info_t {
    int logged_on;
    char logon_name[9];
    unsigned char ids_in_use[32];  // bit n: transaction id n
    _kfx_server *servers;
    kfx_transaction *transactions;
    void *table_records;
    unsigned char max_server_schedule;
    kfx_resources resources;
    int references_disabled;
};

typedef void (*KfxLocaleCallback)(int flags, const char *message);
// Called with 1 before a flush sends and with 0 after it.
typedef void (*KfxProfileCallback)(int on);
typedef const char *(*KfxLocationCallback)(void);
typedef int (*KfxPidCallback)(void);

extern "C" {

extern kfx_info_t kfx_info;
// The KFX_DEBUG trace bits.
extern long KFX_DEBUG;

// Starts the runtime parts the client needs. 0, or the failing step's non-zero result.
int kfx_init_api(const char *program, int log_mode, int use_shm, KfxLocaleCallback locale_callback);
// Logs on under the name (at most 8 characters kept). 0, or -1 with kfx_errno (502 already
// logged on, 251 audit columns, the roles' error); a missing tools release leaves kfx_errno.
int kfx_logon(const char *name);
// 0 with kfx_errno 0 when logged on, else -1 with 508.
int kfx_start(void);
// Stops every transaction, driver session and driver. 0, or -1 (508 not logged on, 215 lists).
int kfx_logoff(void);

// A transaction id 1-255 for the name (a free record of that name is reused), or 0 with
// kfx_errno 525 (none free; client message) or 501.
int kfx_start_session(const char *name);
// 0, or -1 with 518 (logged) for an id not in use.
int kfx_stop_session(int id);
// 0 with the record, 1 id not in use, 2 in use without a record.
int kfx_get_trans(int id, kfx_transaction **record);
// The record of an id in use (made when missing); null with 518 (logged) or 501.
kfx_transaction *kfx_get_trans_by_id(int id);
int kfx_set_default_query_timeout(int id, int seconds);
int kfx_get_default_query_timeout(int id, int *seconds);
// The start time, set on the first call; -1 for an id not in use.
int32_t kfx_get_trans_start_time(int id);
int kfx_get_detail_error(char **table, short *compnr, char **text, int id);
int kfx_get_detail_error_by_trans(char **table, short *compnr, char **text, kfx_transaction *record);

void kfx_error(int number);
int kfx_get_kfx_errno(void);

// The client message: appended to until reset; null before the first one.
void set_kfx_msg(int log, const char *format, ...) __attribute__((format(printf, 2, 3)));
void reset_kfx_msg(void);
const char *get_kfx_msg(void);

void kfx_set_profile_callback(KfxProfileCallback callback);
KfxProfileCallback kfx_profile_callback(void);
void kfx_set_loc_callback(KfxLocationCallback callback);
void kfx_set_pid_callback(KfxPidCallback callback);
const char *kfx_default_location(void);
int kfx_default_pid(void);
// What the location and process-id callbacks answer now (a null location reads as "").
const char *kfx_location(void);
int kfx_pid(void);

// The client resources: loads the files (0), applies a command (its result), or sets a change
// function (0, or -1 with 215 for a name not in the client table).
int dbc_set_resources(void);
int dbc_update_resources(const char *command);
int dbc_set_resource_mutfun(const char *name, int (*function)(void));
int change_kfx_debug(void);

// The user record; the buffer getters copy when the buffer is not null (it must hold the
// field: 15, 9, 51 and 9 bytes) and return it; with null they return the record's own text.
int kfx_user_info_get_language(void);
int kfx_user_info_get_user_type(void);
char *kfx_user_info_get_locale(char *buffer);
char *kfx_user_info_get_package_combination(char *buffer);
char *kfx_user_info_get_timezone(char *buffer);
char *kfx_user_info_get_user_name(char *buffer);

}  // extern "C"
