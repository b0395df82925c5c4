// Start-up of the client, log-on in its fixed order, and log-off of every transaction,
// driver session and driver.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/mal.h"
#include "al_1/shm.h"
#include "al_1/shm_directory.h"
#include "al_1/startup.h"
#include "al_1/tools_release.h"
#include "al_1/user_env.h"
#include "al_1/user_info.h"
#include "dbc/auditcols.h"
#include "dbc/compnr.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_commu_seams.h"
#include "dbc/dbc_layers.h"
#include "dbc/dbc_rds.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_perm.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table.h"
#include "dbc/dd_info_body.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_updates.h"
#include "dbc/tabledef.h"
#include "mb/uxs.h"
#include "qpd/qpd.h"
#include "mb/uxs_icu.h"
#include "mb/uxs_locale.h"

namespace {

constexpr int kDictionaryLoadsReferencing = 4;

// Stops and frees one transaction: its sessions, then its open tables.
int stop_one_transaction(kfx_transaction *record) {
    dbc_layers.sql_on_close_session(record->id);
    // This has to come before the loop below, because the lock log reads the transaction's session
    // list and the tables of those sessions. Code 3 marks the end as AB in the log.
    if (record->locklog) dbc_layers.locklog_trans_end(record, 3, kfx_errno);
    while (_kfx_session *session = record->sessions) {
        // The session is taken off the list before it is stopped, so its link is not read after
        // stop_one_session. On a failure further down, it is therefore already gone from the
        // transaction.
        record->sessions = session->next_in_trans;
        if (kfx_unlink_session_from_server(session) != 0) {
            log_mesg(__FILE__, __LINE__, "Remove session", 0, "Warning: Session not in server's list.");
            kfx_errno = 215;
            return -1;
        }
        if (stop_one_session(session) != 0) return -1;
    }
    if (close_transaction_tables(record) != 0) return -1;
    kfx_free_notifications(record);
    // The record itself is left to kfx_logoff, which still reads its next pointer before freeing
    // it.
    if (record->detail_text) mal_free(record->detail_text);
    record->detail_text = nullptr;
    return 0;
}

// The text of a driver's 606 detail error goes into the client message as it came.
void addClientMessage(const char *text) { set_kfx_msg(0, "%s", text); }

}  // namespace

// The program name is set before steps that may log, and init_user runs before user_info.locale is
// used. A nonzero result of init_user, or of link_shm when shared memory is asked for, is handed
// back unchanged, and steps already done are not undone.
extern "C" int kfx_init_api(const char *program, int log_mode, int use_shm, KfxLocaleCallback locale_callback) {
    log_set_progname(program, log_mode);
    if (int result = init_user()) return result;
    dbc_layers.vorp_initiate();
    if (use_shm) {
        if (int result = link_shm()) return result;
        init_local_dd();
        // With the installation's shared memory linked, tables are looked up in its directory.
        ShmInitGlobals(nullptr, qshellptrs);
        UXSsetlocale(user_info.locale, locale_callback);
        init_dd_mode(kDictionaryLoadsReferencing);
    } else {
        init_local_dd();
        UXSsetlocale(user_info.locale, locale_callback);
        init_dd_mode(kDictionaryLoadsReferencing);
        // Without use_shm the shared memory is optional: the attempt comes last and its result is
        // ignored.
        link_shm_nolog();
    }
    return 0;
}

// Registered by kfx_logon as the callback of the kfx_debug resource. It copies the resource to the
// global and the mask, and to the environment, where child processes inherit it. The text is octal
// with a leading 0, so 66 becomes 0102.
extern "C" int change_kfx_debug(void) {
    KFX_DEBUG = kfx_info.resources.kfx_debug;
    kfx_set_debug_mask(static_cast<int>(KFX_DEBUG));
    char text[64];
    std::snprintf(text, sizeof text, "%#lo", static_cast<unsigned long>(KFX_DEBUG));
    setenv("KFX_DEBUG", text, 1);
    std::fprintf(stderr, "---- KFX_DEBUG set to %#lo\n", static_cast<unsigned long>(KFX_DEBUG));
    return 0;
}

// The steps that can fail come before logged_on is set, so after a failure the client still counts
// as logged off and may try again. Logging on while already logged on gives error 502.
extern "C" int kfx_logon(const char *name) {
    if (kfx_info.logged_on) {
        kfx_errno = 502;
        return -1;
    }
    // At most eight bytes of the name are kept: "operator01" becomes "operator". A null name
    // becomes the empty string.
    std::snprintf(kfx_info.logon_name, sizeof kfx_info.logon_name, "%.8s", name != nullptr ? name : "");
    std::memset(kfx_info.ids_in_use, 0, sizeof kfx_info.ids_in_use);
    if (!determine_DT_version()) {
        log_mesg(__FILE__, __LINE__, "kfx_logon", 0, "Could not determine development tools version");
        return -1;
    }
    kfx_init_commu();
    // This first mask covers the steps up to the reading of the resources; a positive kfx_debug
    // resource replaces it further down.
    KFX_DEBUG = kfx_debug_mask();
    // The hooks are filled before specify_server names a driver, so the senders of roles, company
    // numbers, audit columns and dictionary data are in place by then.
    dbc_send_roles_hook = dbc_send_roles;
    dbc_send_compnrs_hook = dbc_send_compnrs;
    audit_send_auditcols_hook = audit_send_auditcols;
    dbc_send_dd_info_hook = dbc_send_dd_info;
    dbc_send_updates_hook = dbc_send_updates;
    dbc_company_env_hook = compnrGetEnv;
    qpdDDGetEnv_hook = qpdDDGetEnv;
    kfx_add_client_message_hook = addClientMessage;
    dbc_use_data_dictionary();
    dbc_use_result_sets();
    // Both callbacks are registered before dbc_set_resources, so they are in place while the
    // resource values are being set.
    dbc_set_resource_mutfun("kfx_debug", change_kfx_debug);
    dbc_set_resource_mutfun("kelo_sql_trace", dbc_layers.sql_logger_init_log_flags);
    dbc_set_resources();
    if (audit_read_auditcols() < 0) {
        kfx_errno = 251;
        return -1;
    }
    const char *driver = kfx_info.resources.kfx_driver;
    if (driver != nullptr && *driver != '\0') specify_server(driver);
    if (kfx_info.resources.kfx_debug > 0) {
        KFX_DEBUG = kfx_info.resources.kfx_debug;
        kfx_set_debug_mask(static_cast<int>(KFX_DEBUG));
    }
    int schedule = kfx_info.resources.kfx_max_server_schedule;
    // A negative setting means 3. Others keep their low byte, as the field is one byte wide: 300
    // is stored as 44.
    kfx_info.max_server_schedule = static_cast<unsigned char>(schedule < 0 ? 3 : schedule & 0xff);
    if (kfx_info.resources.dbcinit < 0) kfx_info.resources.dbcinit = 0;
    if (kfx_load_roles() != 0) return -1;
    dbc_layers.init_qpc_debug();
    dbc_layers.sql_logger_init_log_flags();
    if (UxsGetMode() == UXS_MODE_UTFT) initialize_icuwrappers();
    kfx_info.logged_on = 1;
    kfx_set_profile_callback(nullptr);
    return 0;
}

// The check that a log-on has succeeded, error 508 if not. On success it also clears kfx_errno, so
// an error from an earlier call does not linger.
extern "C" int kfx_start(void) {
    if (!kfx_info.logged_on) {
        kfx_errno = 508;
        return -1;
    }
    kfx_errno = 0;
    return 0;
}

// Transactions go before servers, because stopping a transaction unlinks its sessions from the
// servers' lists. A transaction leaves the list only after it was stopped, so one that fails stays
// at the head and log-off ends with -1.
extern "C" int kfx_logoff(void) {
    if (kfx_start() != 0) return -1;
    while (kfx_transaction *record = kfx_info.transactions) {
        if (stop_one_transaction(record) != 0) return -1;
        kfx_info.transactions = record->next;
        mal_free(record);
    }
    while (_kfx_server *server = kfx_info.servers) {
        // Unlike a transaction, a server is unlinked before it is stopped, so its next pointer is
        // not needed afterwards; if stopping fails it is already off the list.
        kfx_info.servers = server->next;
        if (stop_one_server(server) != 0) return -1;
    }
    std::memset(kfx_info.ids_in_use, 0, sizeof kfx_info.ids_in_use);
    return 0;
}
