// Delayed locks: the client's optimistic row locks. A copy of a row is filed by primary key
// under an id in its table entry; the copy is the old image that a later update or delete
// sends, and the driver refuses the change when the stored row differs. Ids grow across the
// transactions of a table entry; the memory of a transaction's locks goes with one
// allocation id. Procedural: ids or 0 / -1 with kfx_errno.
#pragma once

#include <cstdint>

struct _dd_table;
struct dd_key;
struct kfx_internal_cursor;
struct kfx_table_entry;
struct kfx_transaction;
struct _kfx_session;
struct kfx_cursor;

// Entry flags.
enum DlockFlags : uint8_t {
    DLOCK_REFRESHED = 0x1,  // the copy was replaced by an update of this transaction
    DLOCK_PHYSICAL = 0x2,   // the row is physically locked in the database
};

// Registration kinds.
enum DlockKind { DLOCK_DELAYED = 1, DLOCK_LOCKED = 2 };

struct dlock_row {
    uint32_t id;
    uint32_t hash;
    uint8_t flags;
    void *locklog;  // the entry's lock-log records
    // the row copy follows, at dlock_copy()
};

struct dlock_node {
    dlock_row *entry;
    dlock_node *next;
};

struct dlock_hash {
    int memory;  // allocation id
    const dd_key *key;
    int size_index;  // into hash_size_primes
    int entries;
    double max_load;
    dlock_node **buckets;
};

constexpr int DLOCK_INLINE_BLOCKS = 8;
constexpr int DLOCK_BLOCK_ENTRIES = 10;

struct Dlock_hdr {
    int start;  // ids of this header are start + 1 and up
    int count;
    int block_slots;
    int row_length;
    int entry_size;
    int released;
    int commit_resistant_id;
    unsigned char *commit_resistant_copy;
    dlock_hash *hash;
    unsigned char **blocks;
    unsigned char *inline_blocks[DLOCK_INLINE_BLOCKS];
};

extern "C" {

// Bucket counts of the key hashes (and of the SQL engine's hashes), ended by 0.
extern const int hash_size_primes[];

inline unsigned char *dlock_copy(dlock_row *entry) { return reinterpret_cast<unsigned char *>(entry + 1); }

// Registers the row of the cursor's table entry (kind DlockKind). The id, or -1 (517, 501).
int put_dlock_row(kfx_internal_cursor *cursor, const unsigned char *row, int kind);
int put_dlock_row_table(kfx_table_entry *entry, const unsigned char *row, int kind);
// As put_dlock_row; the id becomes the header's commit-resistant one.
int put_commit_resistant_dlock_row(kfx_internal_cursor *cursor, const unsigned char *row, int kind);
// An id below 1 registers; otherwise the copy of that entry is replaced.
int put_dlock_row_fixed(kfx_internal_cursor *cursor, const unsigned char *row, int id, int kind);
// The entry of the id, or null with 206.
dlock_row *get_dlock_row(kfx_table_entry *entry, int id);
// The entry of the id or null, without a trace or kfx_errno (for the lock log).
dlock_row *peek_dlock_row(const kfx_table_entry *entry, int id);
// Replaces the copy and re-files the entry under its key. 0 or -1 (215).
int dlock_update_row(kfx_internal_cursor *cursor, dlock_row *entry, const unsigned char *row);
// The id under which the row's primary key is held, 0 when none.
int isRowDelayedLocked(kfx_internal_cursor *cursor, const unsigned char *row);
int release_dlock(kfx_table_entry *entry);
void rm_dlock(kfx_table_entry *entry);
// Installed as dbc_layers.dlock_on_transaction_end.
int dlock_on_transaction_end(kfx_transaction *transaction, int code, int error);
void relock_commit_resistant_locks(kfx_transaction *transaction);
void release_commit_resistant_locks(kfx_transaction *transaction);
// The next id handed out becomes first; -1 without a header or with entries.
int init_dlock_offset(kfx_internal_cursor *cursor, int first);
// The cursor for the company of the handle's current row, else the handle's. 0 or -1 (519).
int kfx_determine_row_cursor(kfx_internal_cursor **cursor, kfx_cursor *handle);
// CRC-32 of the primary-key bytes of the row, chained from seed.
uint32_t hash_key_columns(uint32_t seed, const unsigned char *row, const dd_key *key);
// Clears the cursors' lock marks of the session and, with release, its tables' locks.
void release_session_locks(_kfx_session *session, int release);

}  // extern "C"
