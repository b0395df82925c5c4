// What the interface's operations share among their files.
#pragma once

#include "qpc_tree.h"

// The transaction's name, or "< unknown >".
const char *qpc_transaction_name(int id);
// The handle made current for the operation, or null after "Undefined SqlId" was reported.
SqlId *qpc_operation_handle(SqlId *id);
// Stores a bound value into the variable as classic_sql_bind_input does; 0, or -1 after a report.
int qpc_store_bound_value(SqlId *id, QpcHostvar *var, int type, int length, const void *value);
// Ends a failed operation: the handle's error number (else kfx_errno's, else 301) into
// kfx_errno; -1.
int qpc_fail_operation(SqlId *id);

// Puts every view that was sent back to result state 2 and send state 2 with the company
// number, and records in the handle whether it is the same as before.
void re_exec_query(SqlId *id, int compnr);
// Runs an UPDATE or DELETE as one view on its driver; 0, or -1.
int client_handle_update_query(SqlId *id, int compnr);
// Drops the views of a retry-point execution, so that the query can be built again.
void disable_query_for_retry(SqlId *id);
// Closes every database view of the handle (queued on their attachments).
void close_handle_views(SqlId *id);
// Prints the fetch times of the handle and clears them (trace bit 0x80).
void qpc_times(SqlId *id, const char *operation);
