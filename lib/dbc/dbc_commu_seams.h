// Where the request layer meets the layers that write or read request bodies of their own.
// Each hook is installed by the layer that owns it; an unset body hook fails its request with
// kfx_errno 215 (nothing sent; an unset answer handler once the answer is read), while the two
// environment texts default and the references and client-message hooks do nothing.
#pragma once

#include <stdint.h>

struct Stream;
struct kfx_commu;

extern "C" {

// PERMISSION body: the role permissions (dbc_send_roles); 0 or -1.
extern int (*dbc_send_roles_hook)(Stream *output);
// SEND_COMPNR body: the company-number map (dbc_send_compnrs); its result is the encoder's.
extern int (*dbc_send_compnrs_hook)(Stream *output);
// AUDITCOLS body: the audit-column configuration (audit_send_auditcols); 0 or -1.
extern int (*audit_send_auditcols_hook)(Stream *output);
// DD_INFO_TABLE body after the session id, from record->dd_table; 0, or -1 with kfx_errno
// set, having written nothing.
extern int (*dbc_send_dd_info_hook)(kfx_commu *record, Stream *output);
// EXE_UPDATE full body after the session id (dbc_send_updates); 0, or -1 with kfx_errno set.
extern int (*dbc_send_updates_hook)(kfx_commu *record, Stream *output);
// TOLVANI_SQL view message and answer; 0 on success. An answer reader that found a broken
// answer (kfx_errno 522, reported on the channel) keeps that number.
extern int (*tolvani_qpc_to_server_hook)(void *view, intptr_t value, Stream *output);
extern int (*tolvani_qpc_from_server_hook)(void *view, void *data, Stream *input);
// SQL_MESSAGE answer handler (SQLNetAgentClientPacketsHandler): record->sql_answer and
// record->sql_answer_length; negative on failure. Unset: the answer is taken off the channel
// and the request fails with 215.
extern int (*SQLNetAgentClientPacketsHandler_hook)(kfx_commu *record, long length);
// ATT_SERVER texts: the data-dictionary environment (qpdDDGetEnv) and the company-number
// environment. Unset: "<root>@<host> <package combination>" (or "$QVE_REM <combination>")
// and the empty text.
extern const char *(*qpdDDGetEnv_hook)(void);
extern const char *(*dbc_company_env_hook)(void);
// True while references are disabled (the attach request then carries "NO REFS").
extern int (*kfx_references_disabled_hook)(void);
// Adds the text of a 606 detail error to the client message.
extern void (*kfx_add_client_message_hook)(const char *text);

}  // extern "C"
