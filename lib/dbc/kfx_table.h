// Table handles and their cursors: one handle per opening of a table in a transaction, one
// internal cursor per company and driver, the copy chain over mirrors, audit copies, the
// share of one handle's company (bind map, row buffer, read cursor) and the table entries of
// driver sessions. Procedural: 0 / -1 (or a pointer / null) with kfx_errno.
#pragma once

#include <cstdint>

struct _dd_table;
struct _kfx_session;
struct kfx_transaction;
struct table_servers;
struct RDS;

constexpr uint8_t KFX_CURSOR_VALID = 0xFF;
constexpr int KFX_BIND_NAME_SIZE = 18;

// Flags of a table entry.
enum KfxEntryFlags : uint8_t {
    KFX_ENTRY_UPDATED = 0x1,  // in the transaction's updated-tables list
    KFX_ENTRY_LOCKED = 0x2,   // locked as a whole
    KFX_ENTRY_FLUSH = 0x4,    // has buffered updates to send in this flush
    KFX_ENTRY_LOCKLOG = 0x8,  // a lock-log flush record is due
};

// The capability cache of a table entry: each question has a yes and a no bit.
enum KfxCapability : uint8_t {
    KFX_CAP_COUNTS = 0x1,
    KFX_CAP_NO_COUNTS = 0x2,
    KFX_CAP_CHECKS_DELETE = 0x4,
    KFX_CAP_NO_CHECKS_DELETE = 0x8,
    KFX_CAP_CHECKS_UPDATE = 0x10,
    KFX_CAP_NO_CHECKS_UPDATE = 0x20,
};

// Cursor flags (of the set-read state).
enum KfxCursorFlags : uint16_t {
    KFX_CURSOR_HAS_ROW = 0x1,
    KFX_CURSOR_DLOCKED = 0x2,
    KFX_CURSOR_TABLE_LOCKED = 0x4,
    KFX_CURSOR_POSITIONED = 0x8,
};

// One variable of the caller's bind array.
struct kfx_bind {
    void *variable;
    uint16_t size;
    uint16_t count;
    char column[KFX_BIND_NAME_SIZE];  // "table.column"
    uint8_t type;
};

// A bind entry mapped onto its column.
struct kfx_bind_map {
    void *variable;
    uint16_t size;
    uint16_t offset;
    uint8_t column_type;
    uint8_t variable_type;
    uint8_t count;
    uint8_t diga;
    uint8_t rn;
};

struct kfx_internal_cursor;
struct kfx_table_entry;

// The buffered updates of one table and company in a transaction.
struct kfx_dub_info {
    int use_count;
    RDS *update_actions;
    RDS *refcount_actions;
    void *column_map;  // the update set's column map, kept for its owner
    int column_map_count;
};

// The set-read state of a cursor's share (the statement slots come with set-based reads).
struct kfx_set_read {
    uint8_t read_mode;
    uint8_t slot;
    uint16_t cursor_flags;  // KfxCursorFlags
    uint32_t direction;
    uint32_t dlock_id;
    unsigned char *key;          // the current index's key of the current row
    unsigned char *primary_key;  // index 1, for an index with duplicates
};

// What the openings of one handle in one company share.
struct kfx_cursor_share {
    kfx_bind_map *map;
    unsigned char *row;  // the dictionary's row_size bytes
    kfx_internal_cursor *read_cursor;
    kfx_internal_cursor *audit;  // the audit copies, chained by next_copy
    int16_t bind_count;
    int16_t index;
    int16_t index_dupl;
    int16_t logical;
    int16_t physical;
    uint16_t flags;                  // KfxRefStateFlags
    struct kfx_ref_parent *foreign;  // one per reference of the table, in column order
    struct kfx_ref_child *further;   // one per referencing table and child company
    kfx_dub_info *dub;
    char *ref_error;  // the last reference error
    int32_t child_count;
    uint8_t child_count_known;
    const struct dd_ref_node *current_ref;  // driven through it; KFX_REFS_OFF: references off
    kfx_set_read *set_read;
};

// A table of one company in the process.
struct kfx_table_info {
    kfx_table_info *next;
    _dd_table *table;
    int company;
};

// A table on one driver session.
struct kfx_table_entry {
    kfx_table_entry *next;
    kfx_internal_cursor *open;
    _kfx_session *session;
    kfx_table_info *info;
    uint8_t flags;  // KfxEntryFlags
    kfx_internal_cursor *pending;
    void *locklog;                  // the lock log's locklog_table_record
    kfx_table_entry *next_updated;  // in the transaction's updated-tables list
    struct Dlock_hdr *dlock;        // the delayed locks, made at the first one
    uint8_t capability;             // what the driver does of the reference work (KfxCapability)
    uint8_t complex_delete;         // 0 undecided, 1 the driver runs the cascade, 2 it cannot
    uint8_t complex_update;
};

struct kfx_cursor;

// One opening of a table on one server.
struct kfx_internal_cursor {
    kfx_internal_cursor *next;       // in its entry's open or pending list
    kfx_internal_cursor *next_copy;  // the chain over the servers of one opening
    kfx_table_entry *entry;
    kfx_cursor_share *share;
    kfx_internal_cursor *next_in_handle;
    uint8_t marker;  // KFX_CURSOR_VALID while valid
    uint8_t copy;
    kfx_cursor *handle;
};

// A table handle.
struct kfx_cursor {
    kfx_cursor *next;
    kfx_internal_cursor *internals;
    _dd_table *table;
    kfx_transaction *transaction;
    kfx_bind *binds;
    kfx_bind_map *map;  // or the caller's array itself with bind count 0
    kfx_bind_map *compnr_bind;
    int bind_count;
    int16_t default_company;
};

extern "C" {

// Opens a handle on the table for the company in the transaction. 0, or -1 with kfx_errno:
// 215 no name, 513 not in the dictionary, 518 transaction, 501, 503 null variable, 504 a bind
// not matching its column.
int kfx_open(kfx_cursor **handle, const char *table, int company, kfx_bind *binds, int bind_count, int transaction_id);
// The handle's internal cursor for the company, opened on first use. 0 or -1.
int kfx_get_internal_cursor(kfx_internal_cursor **cursor, kfx_cursor *handle, int company);
int kfx_open_internal(kfx_internal_cursor **cursor, _dd_table *table, int company, kfx_bind_map *map, int bind_count,
                      kfx_transaction *transaction);
// 0, or -1 for a null handle or a company outside 0-999.
int kfx_set_default_compnr(kfx_cursor *handle, int company);
// Closes every internal cursor, unlinks the handle from its transaction and frees it. 0 or -1.
int kfx_close(kfx_cursor *handle);
// Closes a cursor (pending while its buffered updates wait). 0 or -1.
int kfx_close_internal(kfx_internal_cursor *cursor);
// 0 when the cursor, its copies and its audit copies are valid; else -1 with 509.
int kfx_cursor_check(kfx_internal_cursor *cursor);
// 0 when the physical company is 0-999; else -1 with 519 (traced and logged).
int kfx_attach_cursor(kfx_internal_cursor *cursor);
// The table entry of the transaction's session for server index of the definitions; made
// when missing. Null with kfx_errno (501, the session's error, else 505).
kfx_table_entry *kfx_get_table(_dd_table *table, int company, kfx_transaction *transaction, table_servers *servers,
                               int index);
int KfxGetSession(const char *table, kfx_table_info *info, int company, kfx_transaction *transaction,
                  table_servers *servers, int index, kfx_table_entry **entry);
// The process's record of the table and company, made when missing (null with 501).
kfx_table_info *kfx_get_table_info(_dd_table *table, int company);
// A driver session for every server of the table's definitions. 0, or -1 (505).
int kfx_start_drivers_for_table(_dd_table *table, int company, int transaction_id);
// The physical company of an 8-character name; -1 with 102 (name) or 519 (company).
int kfx_get_physical_compnr(const char *table, int company);

// Permissions of handles.
int kfx_permission(kfx_cursor *handle, int company, const char *field, int *bits);
int kfx_action_allowed(kfx_internal_cursor *cursor, int action, const void *row);
int srch_permission(void);

// The internal cursors of a transaction's and a session's tables.
int close_transaction_tables(kfx_transaction *transaction);
int close_session_tables(_kfx_session *session);
int session_has_open_table(_kfx_session *session);

}  // extern "C"
