// Row actions: the client's record-at-a-time interface. Reads by primary key go to the driver
// as read-by-key requests, other reads to the set-based read layer, writes through the write
// paths into the buffered updates. The row trailer (delayed-lock id, company) follows the
// columns of every row buffer. Procedural: 0 / -1 with kfx_errno.
#pragma once

#include <cstdint>

struct _dd_table;
struct kfx_cursor;
struct kfx_internal_cursor;
struct dlock_row;

extern "C" {

// company -1: the handle's company.
int kfx_exec_row(kfx_cursor *handle, int code, uint32_t flags, int company);
int kfx_exec_row_internal(kfx_internal_cursor *cursor, int code, uint32_t flags);
// The dispatcher: domain check, then the write path or the read of the code.
int kfx_exec_row_1(kfx_internal_cursor *cursor, unsigned char *row, int code, uint32_t flags);
// Reads the row with the primary key of row into it (lock: the read kind). 0 or -1 (215).
int kfx_exec_read_eq(kfx_internal_cursor *cursor, int lock, unsigned char *row);
int place_physic_lock(kfx_internal_cursor *cursor, unsigned char *row);
// The cursor flags after an action of code (0 or -1 as its result).
void set_ssts_current(kfx_internal_cursor *cursor, int code, int result);
// The id under which the row's key is held as a delayed lock, 0 when none, -1 on error.
int kfx_check_row_dlocked(kfx_cursor *handle, const unsigned char *row, int company);
// The delayed-lock copy of the row of the id in the row's trailer. 0 or -1 (517, 206).
int kfx_retrieve_dlock_row(kfx_cursor *handle, const unsigned char *row, unsigned char **result);
int retrieve_dlock_row(kfx_internal_cursor *cursor, const unsigned char *row, dlock_row **result);

// The row trailer.
uint32_t get_dlock_from_row(const _dd_table *table, const unsigned char *row);
void put_dlock_in_row(const _dd_table *table, unsigned char *row, uint32_t id);
int get_compnr_from_row(const _dd_table *table, const unsigned char *row);
// The id as 8 hexadecimal characters at characters 19-26 of every BLOB locator of the row.
void put_dlock_in_blob_values(const _dd_table *table, unsigned char *row, uint32_t id);

// "<Unknown table name>" without a handle or table.
const char *get_table_name_from_maincursor(const kfx_cursor *handle);
int kfx_compnr_from_cursor(const kfx_cursor *handle);
int kfx_get_phys_compnr(kfx_cursor *handle, int company);

// Set-read state: kind 1 reads through the set-based layer (kfx_ssts.h), kind 2 tells it a
// row changed (after an update the saved key follows the row). 0, or 1 with kfx_errno.
int ssts_call(int kind, unsigned char *row, int action, kfx_internal_cursor *cursor);
// The row read by key becomes the current one: direction 1 and its keys saved.
int kfx_set_ssts_curr_info(kfx_internal_cursor *cursor, const unsigned char *row);
// Saves the row's key of the cursor's index, and its primary key for an index with duplicates.
void ssts_save_keys(kfx_internal_cursor *cursor, const unsigned char *row);

// The write paths.
int do_insert(kfx_internal_cursor *cursor, unsigned char *row, uint32_t flags, int at_once);
int do_delete(kfx_internal_cursor *cursor, unsigned char *row, uint32_t flags, int at_once);
int do_update(kfx_internal_cursor *cursor, unsigned char *row, uint32_t flags, int at_once);
int do_refcount(kfx_internal_cursor *cursor, unsigned char *row, uint32_t flags);
int do_repair_mlf(kfx_internal_cursor *cursor, unsigned char *row, uint32_t flags, int at_once);
int do_promote_dlock(kfx_internal_cursor *cursor, unsigned char *row);
// Multi-language columns: undefined statuses of a filled value get the current language;
// the old row's other languages merged into the new one.
void unund_mlf_columns(const _dd_table *table, unsigned char *row);
void merge_mlf_columns(const _dd_table *table, unsigned char *new_row, const unsigned char *old_row);

}  // extern "C"
