// The activity log inside the database client: its entries in dbc_layers and the statement
// layer, and the texts that make each driver log into the same file.
#include "vorp/client/vorp_client.h"

#include <string>

#include "al_1/kfx_errno.h"
#include "dbc/dbc_layers.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_server.h"
#include "sql/Statement/SQLActivityLog.h"
#include "vorp/vorp.h"
#include "vorp/vorp_format.h"

namespace {

// Puts the activity log's functions into the function tables of the database client and the
// statement layer, and passes log settings on to the drivers. A new driver gets the current file
// and template in one request; later changes of path, state or text arrive through callbacks and
// go to every server in the client's list. All these requests pass through sendText.
constexpr int kSystemText = 1;

// One text (with its NUL) as a system request; a failure only loses the text, and leaves
// the caller's database error as it was.
void sendText(_kfx_server *server, const std::string &text) {
    // The request may set kfx_errno itself, so the earlier value is put back after it.
    int saved = kfx_errno;
    const unsigned char *block = reinterpret_cast<const unsigned char *>(text.c_str());
    // The count includes the terminator: "VORP='x'" has 8 characters and is sent as 9 bytes.
    int length = static_cast<int>(text.size()) + 1;
    kfx_do_exec_server(server, kSystemText, &block, &length);
    kfx_errno = saved;
}

void sendToAllServers(const std::string &text) {
    // An empty list sends nothing. The next pointer is read after the send, so the server's node
    // must still exist then.
    for (_kfx_server *server = kfx_info.servers; server != nullptr; server = server->next) sendText(server, text);
}

void logfileChanged(const char *path) { sendToAllServers(std::string("VORPLOG='") + path + "'"); }
void stateChanged(const char *text) { sendToAllServers(std::string("VORP='") + text + "'"); }
// The inner double quotes mark a text record: abc is sent as VORP='"abc"'.
void textWritten(const char *text) { sendToAllServers(std::string("VORP='\"") + text + "\"'"); }

// Fixes the record type at compile time, because the table slots hold functions without arguments.
template <int type>
int recordsOn() {
    return vorp_get_state(type) != 0;
}

}  // namespace

extern "C" void vorp_proc_new_server(_kfx_server *server) {
    static bool callbacks = false;
    if (!callbacks) {
        callbacks = true;
        vorp_set_logfile_callback(logfileChanged);
        vorp_set_state_callback(stateChanged);
        vorp_set_text_callback(textWritten);
    }
    // This comes after the callbacks are installed, so a driver attached while process records are
    // off still hears of a later change.
    if (vorp_get_state(0) == 0) return;
    sendText(server, std::string("VORP='log \"") + vorp_get_file_name() + "\" " + vorp_get_template() + "'");
}

// Only stores pointers. Nothing is sent here, and the callbacks wait for the first
// vorp_proc_new_server call.
extern "C" void vorp_client_install(void) {
    dbc_layers.vorp_initiate = vorp_initiate;
    dbc_layers.vorp_session_records_on = recordsOn<VORP_SESS>;
    dbc_layers.vorp_sess_start = vorp_sess_start;
    dbc_layers.vorp_sess_rename = vorp_sess_rename;
    dbc_layers.vorp_sess_stop = vorp_sess_stop;
    dbc_layers.vorp_proc_new_server = vorp_proc_new_server;
    dbc_layers.vorp_sess_kfx_start = vorp_sess_kfx_start;
    dbc_layers.vorp_sess_kfx_stop = vorp_sess_kfx_stop;
    dbc_layers.vorp_get_hid_host = vorp_get_hid_host;
    dbc_layers.vorp_trans_records_on = recordsOn<VORP_TRANS>;
    dbc_layers.vorp_trans_commit = vorp_trans_commit;
    dbc_layers.vorp_trans_abort = vorp_trans_abort;
    dbc_layers.vorp_trans_commit_failed = vorp_trans_commit_failed;
    dbc_layers.vorp_trans_kfx_commit = vorp_trans_kfx_commit;
    dbc_layers.vorp_trans_kfx_abort = vorp_trans_kfx_abort;
    dbc_layers.vorp_threshold_check = vorp_threshold_check;
    sql_activity_log.get_state = vorp_get_state;
    sql_activity_log.action_start = vorp_sql_action_start;
    sql_activity_log.action_end = vorp_sql_action_end;
    sql_activity_log.info = vorp_sql_info;
}
