// The calls the client makes into layers that sit above or beside it (activity log, table
// close, delayed locks, lock log, transaction actions, the SQL engine, driver access, the
// classic processor, the data dictionary). Each starts as what the call does when that
// layer has nothing to do; the layer (or the program that links it) installs its own.
#pragma once

#include <cstdint>

struct kfx_transaction;
struct _kfx_session;
struct _kfx_server;
struct kfx_table_entry;
struct kfx_internal_cursor;
struct kfx_set_read;
struct HAL_clock;

struct DbcLayers {
    // Activity log.
    int (*vorp_initiate)(void);
    int (*vorp_session_records_on)(void);
    void (*vorp_sess_start)(const char *name, int id);
    void (*vorp_sess_rename)(const char *name, int id);
    void (*vorp_sess_stop)(int id);
    void (*vorp_proc_new_server)(_kfx_server *server);
    void (*vorp_sess_kfx_start)(int id, int host_id, int driver_pid, int driver_session_id);
    void (*vorp_sess_kfx_stop)(int id, int host_id, int driver_pid, int driver_session_id);
    // The activity log's id of a host name (0 without the log).
    int (*vorp_get_hid_host)(const char *host);
    // Activity-log transaction records (off without the log).
    int (*vorp_trans_records_on)(void);
    void (*vorp_trans_commit)(int id);
    void (*vorp_trans_abort)(int id);
    void (*vorp_trans_commit_failed)(int id);
    void (*vorp_trans_kfx_commit)(int id, int host_id, int driver_pid, int driver_session_id);
    void (*vorp_trans_kfx_abort)(int id, int host_id, int driver_pid, int driver_session_id);
    void (*vorp_threshold_check)(int type, int kind);
    // Delayed locks, lock log and transaction actions.
    int (*dlock_on_transaction_end)(kfx_transaction *record, int mode, int error);
    int (*locklog_check_start_end_time)(void);
    int (*locklog_trans_end)(kfx_transaction *record, int mode, int error);
    // Lock-log records of a transaction whose lock log is on (kfx_locklog.h; time stamps from
    // locklog_get_timespec).
    void (*locklog_store_logical_lock_time)(kfx_table_entry *entry, void *lock, const void *row);
    void (*locklog_store_physical_lock_time)(kfx_internal_cursor *cursor, const void *row);
    void (*locklog_store_ph_and_fl_time)(kfx_internal_cursor *cursor, const void *row, const HAL_clock *start,
                                         const HAL_clock *end, int error);
    // A locked read of the set-based reads, once the row's delayed-lock id is in its trailer:
    // the physical lock at the query's start and a flush record now with the error.
    void (*locklog_store_read_lock)(kfx_internal_cursor *cursor, const void *row, const HAL_clock *query_start,
                                    int error);
    void (*locklog_store_table_action)(kfx_table_entry *entry, uint32_t action);
    void (*locklog_store_table_flush)(kfx_table_entry *entry, int error, const HAL_clock *time);
    void (*locklog_store_session_flush)(_kfx_session *session, int error);
    void (*locklog_store_trans_end)(kfx_transaction *record);
    // Positioned reads of the set-based read layer (every read but one by primary key): 0, or
    // 1 with kfx_errno.
    int (*ssts_read)(unsigned char *row, int action, kfx_internal_cursor *cursor);
    // References: the work before and after a row write (insert 101, delete 102, update 103);
    // old_row is null for an insert. 0 or -1.
    int (*reference_before)(kfx_internal_cursor *cursor, const unsigned char *old_row, const unsigned char *new_row,
                            int action, uint32_t flags);
    int (*reference_after)(kfx_internal_cursor *cursor, const unsigned char *old_row, unsigned char *new_row,
                           int action, uint32_t flags);
    // References: the table operation of clear_table and drop_table (negative fails, positive
    // did the action, 0 goes on); the argument may change.
    int (*ref_table_operation)(kfx_internal_cursor *cursor, int code, uint32_t *argument);
    // The transaction notification of the audit drivers: -1 fails, 1 when it buffered rows
    // to send; it frees the notification list.
    int (*write_transaction_notification)(kfx_transaction *record);
    // SQL engine, driver access and the classic processor.
    void (*sql_on_close_session)(int id);
    int (*sql_logger_init_log_flags)(void);
    void (*sql_agent_flush_session)(_kfx_session *session);
    void (*sql_agent_end_server)(_kfx_server *server);
    int (*qpc_session_used)(_kfx_session *session);
    // Set-based reads: stop the open results of a cursor's statements, or close them (0 or 1).
    int (*break_all_sql_handle)(kfx_set_read *state);
    int (*close_all_sql_handle)(kfx_set_read *state);
    void (*qpc_on_detach_session)(_kfx_session *session);
    void (*init_qpc_debug)(void);
};

extern "C" DbcLayers dbc_layers;

// The data dictionary as the roles use it.
struct yy_value;
struct DbcDictionary {
    // Flags of a column (0x400: CDF); -1 when the table is unknown, -2 when the column is.
    int (*column_flags)(const char *table, const char *column);
    // The column's value in the row as the expression language takes it (the current data
    // language's part of a multi-language text; as a field condition's argument one-byte
    // columns signed and text with its trailing blanks, else unsigned and stripped); 0, -1
    // for an unknown column, -2 for a raw or BLOB column.
    int (*column_value)(const char *table, const char *column, const void *row, int field_argument, yy_value *value);
};

extern "C" DbcDictionary dbc_dictionary;

// Makes dbc_dictionary ask the installation's data dictionary.
extern "C" void dbc_use_data_dictionary(void);
