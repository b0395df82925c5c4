// Table and database actions of handles and transactions: the updated-tables bookkeeping of
// a transaction's end, and the relays of session and system requests to its drivers.
#pragma once

#include <cstdint>

struct kfx_blob_request;
struct kfx_cursor;
struct kfx_internal_cursor;
struct kfx_table_entry;
struct kfx_transaction;

extern "C" {

// A table action on the handle for the company (-1: the handle's); the argument is replaced
// by the driver's answer. 0 or -1 with kfx_errno (519, 214, 103, 208, the driver's).
int kfx_exec_table(kfx_cursor *handle, int code, uint32_t *argument, int company);
int kfx_exec_table_internal(kfx_internal_cursor *cursor, int code, uint32_t *argument);
// Sends the transaction's buffered updates. 0 or -1 (518 for an id not in use).
int kfx_flush(int transaction_id);
// A database action (commit, abort, ...) on every driver session of the transaction.
int kfx_exec_db(int code, int transaction_id);
// EXE_SESSION to every driver session of the transaction; an answer block goes on to the next.
int kfx_exec_transaction(int code, const unsigned char *data, int length, int transaction_id);
// EXE_SYSTEM to every attached driver that serves the transaction, each with the entry's data.
int kfx_exec_server(int code, const unsigned char *data, int length, int transaction_id);

// A BLOB action (110 read, 111 append, 112 clear, 113 size) on the locator's table and
// company; append and clear lock the row physically first. 0 or -1 with kfx_errno.
int kfx_exec_blob(int transaction_id, int action, kfx_blob_request *request);
// The transaction notification into kqaud110: 0 without a list, 1 written (or an older tools
// release), -1 (254) on failure; the list is freed either way.
int audit_write_tnr(kfx_transaction *transaction);

int dbc_on_table_update(kfx_table_entry *entry, int refresh);
int dbc_refresh_table(kfx_table_entry *entry);
int dbc_on_transaction_commit(kfx_transaction *transaction);
int dbc_on_transaction_rollback(kfx_transaction *transaction);
int transaction_has_buffered_updates(kfx_transaction *transaction);
void reset_all_buffers(kfx_transaction *transaction);

}  // extern "C"
