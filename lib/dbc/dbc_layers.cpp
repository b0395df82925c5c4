// What each outside layer's call does while that layer has nothing to do.
#include "dbc/dbc_layers.h"

#include "al_1/kfx_errno.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_dlock.h"
#include "dbc/kfx_locklog.h"
#include "dbc/kfx_requests.h"
#include "qpd/qpd.h"

namespace {

// Supplies the functions that stand in dbc_layers and dbc_dictionary from program start, so that
// each entry can be called before any layer has installed its own. Most of them do nothing or
// answer 0, which lets the client's work go on. The delayed-lock, lock-log and notification
// entries already point at functions of the client itself, while the positioned read reports
// failure. dbc_use_data_dictionary later replaces both dictionary entries.
int none() { return 0; }
void nothing() {}
// 0 lets the row write go on; -1 here would make it fail.
int noReferences(kfx_internal_cursor *, const unsigned char *, const unsigned char *, int, uint32_t) { return 0; }

}  // namespace

// The designators must keep the order of the members in DbcLayers. A new member left out here
// would compile and be a null pointer, so give each one a default.
DbcLayers dbc_layers = {
    .vorp_initiate = none,
    .vorp_session_records_on = none,
    .vorp_sess_start = [](const char *, int) {},
    .vorp_sess_rename = [](const char *, int) {},
    .vorp_sess_stop = [](int) {},
    .vorp_proc_new_server = [](_kfx_server *) {},
    .vorp_sess_kfx_start = [](int, int, int, int) {},
    .vorp_sess_kfx_stop = [](int, int, int, int) {},
    .vorp_get_hid_host = [](const char *) { return 0; },
    .vorp_trans_records_on = none,
    .vorp_trans_commit = [](int) {},
    .vorp_trans_abort = [](int) {},
    .vorp_trans_commit_failed = [](int) {},
    .vorp_trans_kfx_commit = [](int, int, int, int) {},
    .vorp_trans_kfx_abort = [](int, int, int, int) {},
    .vorp_threshold_check = [](int, int) {},
    .dlock_on_transaction_end = dlock_on_transaction_end,
    .locklog_check_start_end_time = locklog_check_start_end_time,
    .locklog_trans_end = locklog_trans_end,
    .locklog_store_logical_lock_time = locklog_store_logical_lock_time,
    .locklog_store_physical_lock_time = locklog_store_physical_lock_time,
    .locklog_store_ph_and_fl_time = locklog_store_ph_and_fl_time,
    .locklog_store_read_lock = locklog_store_read_lock,
    .locklog_store_table_action = locklog_store_table_action,
    .locklog_store_table_flush = locklog_store_table_flush,
    .locklog_store_session_flush = locklog_store_session_flush,
    .locklog_store_trans_end = locklog_store_trans_end,
    .ssts_read =
        [](unsigned char *, int, kfx_internal_cursor *) {
            // This entry cannot answer 0 like the others: that would report a row as read while
            // the row buffer was never filled.
            kfx_errno = 215;
            return 1;
        },
    .reference_before = noReferences,
    .reference_after = noReferences,
    .ref_table_operation = [](kfx_internal_cursor *, int) { return 0; },
    .write_transaction_notification = audit_write_tnr,
    .sql_on_close_session = [](int) {},
    .sql_logger_init_log_flags = none,
    .sql_agent_flush_session = [](_kfx_session *) {},
    .sql_agent_end_server = [](_kfx_server *) {},
    .qpc_session_used = [](_kfx_session *) { return 0; },
    .break_all_sql_handle = [](kfx_set_read *) { return 0; },
    .close_all_sql_handle = [](kfx_set_read *) { return 0; },
    .qpc_on_detach_session = [](_kfx_session *) {},
    .init_qpc_debug = nothing,
};

// Filled by position, flags first and value second. Until the dictionary is installed, -1 makes
// each table and column count as unknown.
DbcDictionary dbc_dictionary = {
    [](const char *, const char *) { return -1; },
    [](const char *, const char *, const void *, int, yy_value *) { return -1; },
};

extern "C" void dbc_use_data_dictionary(void) {
    dbc_dictionary.column_flags = dd_column_flags;
    dbc_dictionary.column_value = dd_column_value;
}
