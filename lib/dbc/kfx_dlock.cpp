// Delayed-lock headers, entry blocks and the key hash of a table entry.
#include "dbc/kfx_dlock.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/mal.h"
#include "dbc/dbc_trace.h"
#include "dbc/kfx_client.h"
#include "dbc/dbc_layers.h"
#include "dbc/kfx_convert.h"
#include "dbc/kfx_row_print.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table.h"
#include "qpd/qpd.h"

// A hash stores its position in this table, not its bucket count. It starts at 13 buckets and
// moves one step up at a time; the closing 0 tells grow that no larger size follows.
extern "C" const int hash_size_primes[] = {
    13,       23,       47,       97,        193,       383,       769,       1531,    3067,    6143,
    12289,    24571,    49157,    98299,     196613,    393209,    786433,    1572869, 3145721, 6291449,
    12582917, 25165813, 50331653, 100663291, 201326611, 402653189, 805306357, 0,
};

namespace {

constexpr long kHashHint = 4096;

// Returns -1 so that an int function can return the call directly; functions that return a pointer
// ignore the result and return null themselves.
int fail(const char *format, long value) {
    LOG_MESG("dlock", 0, format, value);
    kfx_errno = 517;
    return -1;
}

bool traced() { return kfx_trace_on(0x4); }

void trace_row(const kfx_table_entry *entry, const unsigned char *row) {
    print_row_from_table(entry->info->table, row, "");
}

// The mask would serve a power of two; the sizes in the table are odd, so the remainder decides.
// Hash 30 falls in bucket 30 % 13 = 4, and after growth to 23 buckets in 7. A bucket number is
// therefore valid only until the next growth.
uint32_t bucket_of(const dlock_hash *hash, uint32_t value) {
    auto count = static_cast<uint32_t>(hash_size_primes[hash->size_index]);
    return (count & (count - 1)) == 0 ? value & (count - 1) : value % count;
}

// Inserts the node before the first node of the chain with a greater or equal id.
void insert_sorted(dlock_node **chain, dlock_node *node) {
    while (*chain && (*chain)->entry->id < node->entry->id) chain = &(*chain)->next;
    // chain now points at the link to rewrite, be it the bucket head or a node's next, so
    // inserting at the front, in the middle or at the end needs no separate case.
    node->next = *chain;
    *chain = node;
}

kfx_transaction *transaction_of(const kfx_table_entry *entry) { return entry->session->transaction; }

// One memory id serves all entries of a transaction. The first row locked reserves it, and
// dlock_on_transaction_end frees everything under it in one go.
int reserve_memory(kfx_table_entry *entry) {
    kfx_transaction *t = transaction_of(entry);
    if (t->dlock_memory) return 0;
    t->dlock_memory = mal_reserve_id(0, kHashHint, nullptr, "dlock:%s:%s", t->name, entry->info->table->name);
    if (!t->dlock_memory) return fail("Allocating Dlock memory failed (%d)", kHashHint);
    return 0;
}

// Needs reserve_memory to have run. The zero fill matters: fresh bucket and block arrays must
// start as null pointers, because the lookups take null as empty.
void *in_transaction(const kfx_table_entry *entry, long size) {
    void *p = mal_allocater(size, MAL_ID | MAL_FREEABLE | MAL_ZERO, transaction_of(entry)->dlock_memory);
    if (!p) kfx_errno = 501;
    return p;
}

dlock_hash *new_hash(kfx_table_entry *entry) {
    const dd_key *key = key_desc(entry->info->table, 1);
    if (!key) {
        LOG_MESG("dlock", 0, "No primary key for %s", entry->info->table->name);
        kfx_errno = 215;
        return nullptr;
    }
    auto *hash = static_cast<dlock_hash *>(in_transaction(entry, sizeof(dlock_hash)));
    if (!hash) return nullptr;
    hash->memory = transaction_of(entry)->dlock_memory;
    hash->key = key;
    // On average one entry per bucket is allowed. With 13 buckets the 13th entry gives 13/13 and
    // still fits; the 14th gives 14/13 and makes file_entry grow the hash first.
    hash->max_load = 1.0;
    hash->buckets = static_cast<dlock_node **>(
        in_transaction(entry, static_cast<long>(sizeof(dlock_node *)) * hash_size_primes[0]));
    return hash->buckets ? hash : nullptr;
}

// Runs at the first put and again after each release. The header lives outside the transaction's
// memory, so start and the commit-resistant id and copy carry over from one transaction to the
// next.
int init_header(kfx_table_entry *entry) {
    const _dd_table *table = entry->info->table;
    Dlock_hdr *h = entry->dlock;
    if (!h) {
        h = static_cast<Dlock_hdr *>(mal_allocater(sizeof(Dlock_hdr), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
        if (!h) return fail("Allocating Dlock_hdr failed (%d)", sizeof(Dlock_hdr));
        entry->dlock = h;
    }
    // After a release these pointers still name blocks of the earlier transaction, so they must go
    // before slot or the block allocation reads them.
    std::memset(h->inline_blocks, 0, sizeof h->inline_blocks);
    h->count = 0;
    h->released = 0;
    h->row_length = table->real_len;
    // The head holds a pointer: entries stay aligned for it.
    constexpr long align = alignof(dlock_row);
    // Rounds up to a multiple of the alignment: with an alignment of 8, a sum of 45 bytes becomes
    // (45 + 7) / 8 * 8 = 48.
    h->entry_size = static_cast<int>((sizeof(dlock_row) + table->real_len + align - 1) / align * align);
    h->blocks = h->inline_blocks;
    h->block_slots = DLOCK_INLINE_BLOCKS;
    if (reserve_memory(entry) != 0) return -1;
    h->hash = new_hash(entry);
    return h->hash ? 0 : -1;
}

// The index counts from 0, so index DLOCK_BLOCK_ENTRIES is the first row of block 1. Growing the
// array copies block pointers and leaves the blocks in place, which keeps the dlock_row pointers
// held by hash nodes valid.
dlock_row *slot(const Dlock_hdr *h, int index) {
    unsigned char *block = h->blocks[index / DLOCK_BLOCK_ENTRIES];
    if (!block) return nullptr;
    return reinterpret_cast<dlock_row *>(block + static_cast<long>(index % DLOCK_BLOCK_ENTRIES) * h->entry_size);
}

// The slot of index, growing the block array and allocating its block as needed.
dlock_row *put_dlock_row_internal(kfx_table_entry *entry, int index) {
    Dlock_hdr *h = entry->dlock;
    int block = index / DLOCK_BLOCK_ENTRIES;
    if (block >= h->block_slots) {
        // One doubling per call is enough, since put_dlock_row_table asks for the slot just past
        // the last one; a block number beyond that means the count is wrong.
        if (block >= 2 * h->block_slots) {
            LOG_MESG("dlock", 0, "Illegal blocknr %d, nr_block %d.", block, h->block_slots);
            kfx_errno = 517;
            return nullptr;
        }
        long bytes = static_cast<long>(sizeof(unsigned char *)) * 2 * h->block_slots;
        auto **grown = static_cast<unsigned char **>(in_transaction(entry, bytes));
        if (!grown) {
            fail("Allocating Dlock array failed (%d)", bytes);
            return nullptr;
        }
        std::memcpy(grown, h->blocks, sizeof(unsigned char *) * h->block_slots);
        // The first array is part of the header and must not be freed on its own.
        if (h->blocks != h->inline_blocks) mal_free(h->blocks);
        h->blocks = grown;
        h->block_slots *= 2;
    }
    if (!h->blocks[block]) {
        long bytes = static_cast<long>(h->entry_size) * DLOCK_BLOCK_ENTRIES;
        h->blocks[block] = static_cast<unsigned char *>(in_transaction(entry, bytes));
        if (!h->blocks[block]) {
            fail("Allocating Dlock block failed (%d)", bytes);
            return nullptr;
        }
    }
    return slot(h, index);
}

int grow(kfx_table_entry *entry, dlock_hash *hash) {
    auto old_count = static_cast<uint32_t>(hash_size_primes[hash->size_index]);
    // At the largest size the hash stays as it is and its chains just get longer; this is not an
    // error.
    if (hash_size_primes[hash->size_index + 1] == 0) return 0;
    auto new_count = static_cast<uint32_t>(hash_size_primes[hash->size_index + 1]);
    auto **buckets =
        static_cast<dlock_node **>(in_transaction(entry, static_cast<long>(sizeof(dlock_node *)) * new_count));
    if (!buckets) return -1;
    dlock_node **old = hash->buckets;
    hash->buckets = buckets;
    // Must come before the nodes are moved, because bucket_of takes the bucket count from
    // size_index.
    ++hash->size_index;
    for (uint32_t b = 0; b < old_count; ++b)
        for (dlock_node *n = old[b], *next; n; n = next) {
            // insert_sorted overwrites n->next, so the rest of the old chain has to be remembered
            // first.
            next = n->next;
            insert_sorted(&buckets[bucket_of(hash, n->entry->hash)], n);
        }
    mal_free(old);
    return 0;
}

dlock_row *find_in_bucket(const dlock_hash *hash, uint32_t value, const unsigned char *row) {
    // Comparing the stored hash first spares the key comparison for most other entries of the
    // chain; equal hashes alone do not prove equal keys.
    for (dlock_node *n = hash->buckets[bucket_of(hash, value)]; n; n = n->next)
        if (n->entry->hash == value && kfx_compare_key_in_row(dlock_copy(n->entry), row, hash->key) == 0)
            return n->entry;
    return nullptr;
}

// Files the filled slot; the entry already filed under the same key when there is one.
dlock_row *file_entry(kfx_table_entry *entry, dlock_row *fresh, int *error) {
    dlock_hash *hash = entry->dlock->hash;
    *error = 0;
    if (static_cast<double>(hash->entries + 1) / hash_size_primes[hash->size_index] > hash->max_load &&
        grow(entry, hash) != 0) {
        *error = 1;
        return nullptr;
    }
    fresh->hash = hash_key_columns(0, dlock_copy(fresh), hash->key);
    if (dlock_row *same = find_in_bucket(hash, fresh->hash, dlock_copy(fresh))) return same;
    auto *node = static_cast<dlock_node *>(in_transaction(entry, sizeof(dlock_node)));
    if (!node) {
        *error = 1;
        return nullptr;
    }
    node->entry = fresh;
    // A fresh entry has the highest id so far, so appending it keeps the chain in ascending order
    // without a search by id.
    dlock_node **chain = &hash->buckets[bucket_of(hash, fresh->hash)];
    while (*chain) chain = &(*chain)->next;
    *chain = node;
    ++hash->entries;
    return fresh;
}

// Looks for the entry itself and not its key, so it also works after the row was overwritten,
// provided the caller passes the bucket of the old hash.
bool unlink_node(dlock_hash *hash, uint32_t bucket, dlock_row *entry, dlock_node **out) {
    for (dlock_node **p = &hash->buckets[bucket]; *p; p = &(*p)->next)
        if ((*p)->entry == entry) {
            *out = *p;
            *p = (*p)->next;
            return true;
        }
    return false;
}

// A column of type 13 adds no bytes of its own; its children are hashed in its place, however deep
// they nest. Each crc32 result seeds the next, so the order of the columns counts.
uint32_t hash_column(uint32_t seed, const unsigned char *row, const _dd_column *column) {
    if (column->type == 13) {
        for (_dd_column **c = column->children; c && *c; ++c) seed = hash_column(seed, row, *c);
        return seed;
    }
    return static_cast<uint32_t>(crc32(seed, row + column->offset, column->size));
}

kfx_table_entry *entry_of(kfx_internal_cursor *cursor) { return cursor->entry; }

}  // namespace

extern "C" uint32_t hash_key_columns(uint32_t seed, const unsigned char *row, const dd_key *key) {
    for (_dd_column **c = key->parts; c && *c; ++c) seed = hash_column(seed, row, *c);
    return seed;
}

extern "C" int put_dlock_row_table(kfx_table_entry *entry, const unsigned char *row, int kind) {
    if ((!entry->dlock || entry->dlock->released) && init_header(entry) != 0) return -1;
    Dlock_hdr *h = entry->dlock;
    // The count is raised only when the row is filed as new, so after a failure or a duplicate key
    // the next put gets this same slot again.
    dlock_row *fresh = put_dlock_row_internal(entry, h->count);
    if (!fresh) return -1;
    // A reused slot may still hold the row and flags of such an earlier put.
    std::memset(fresh, 0, h->entry_size);
    std::memcpy(dlock_copy(fresh), row, h->row_length);
    // Ids count from 1 and run on from start: with start 10 and count 2 the row gets id 13, and
    // get_dlock_row finds it back as 13 - 10 = 3, index 2.
    fresh->id = static_cast<uint32_t>(h->start + h->count + 1);
    int error = 0;
    dlock_row *filed = file_entry(entry, fresh, &error);
    if (error) return -1;
    // The key was already locked: its entry keeps its id and takes over the newer row, and no
    // second entry is made.
    if (filed != fresh) {
        std::memcpy(dlock_copy(filed), row, h->row_length);
        filed->hash = fresh->hash;
    } else {
        ++h->count;
    }
    // The flag is only added here, so a later put of another kind for the same key does not take
    // it away.
    if (kind == DLOCK_LOCKED) filed->flags |= DLOCK_PHYSICAL;
    if (transaction_of(entry)->locklog) dbc_layers.locklog_store_logical_lock_time(entry, filed, row);
    if (traced()) {
        std::fprintf(stderr, "Put dlock id %ld (start %ld) for %s%03d table %p\n", static_cast<long>(filed->id),
                     static_cast<long>(h->start), entry->info->table->name, entry->info->company,
                     static_cast<void *>(entry));
        trace_row(entry, dlock_copy(filed));
    }
    return static_cast<int>(filed->id);
}

extern "C" int put_dlock_row(kfx_internal_cursor *cursor, const unsigned char *row, int kind) {
    return put_dlock_row_table(entry_of(cursor), row, kind);
}

extern "C" int put_commit_resistant_dlock_row(kfx_internal_cursor *cursor, const unsigned char *row, int kind) {
    int id = put_dlock_row(cursor, row, kind);
    // An entry remembers one such id, so a later call replaces the earlier one.
    if (id > 0) entry_of(cursor)->dlock->commit_resistant_id = id;
    return id;
}

extern "C" dlock_row *get_dlock_row(kfx_table_entry *entry, int id) {
    const Dlock_hdr *h = entry->dlock;
    // Without a header i is 0, which fails the range check below just as an id from before the
    // last release does.
    long i = h ? static_cast<long>(id) - h->start : 0;
    if (h && !h->released && i >= 1 && i <= h->count) {
        dlock_row *found = slot(h, static_cast<int>(i - 1));
        if (!found) {
            std::fprintf(stderr, "Undefined block found (%ld)\n", (i - 1) / DLOCK_BLOCK_ENTRIES);
        } else {
            if (traced()) {
                std::fprintf(stderr, "Get dlock id %ld (start %ld) from %s%03d table %p\n", static_cast<long>(id),
                             static_cast<long>(h->start), entry->info->table->name, entry->info->company,
                             static_cast<void *>(entry));
                trace_row(entry, dlock_copy(found));
            }
            return found;
        }
    }
    kfx_errno = 206;
    return nullptr;
}

// The same lookup as get_dlock_row, but a miss leaves kfx_errno unchanged and nothing is traced.
extern "C" dlock_row *peek_dlock_row(const kfx_table_entry *entry, int id) {
    const Dlock_hdr *h = entry->dlock;
    long i = h ? static_cast<long>(id) - h->start : 0;
    return h && !h->released && i >= 1 && i <= h->count ? slot(h, static_cast<int>(i - 1)) : nullptr;
}

extern "C" int dlock_update_row(kfx_internal_cursor *cursor, dlock_row *entry, const unsigned char *row) {
    kfx_table_entry *table_entry = entry_of(cursor);
    dlock_hash *hash = table_entry->dlock->hash;
    // Has to be worked out before the copy and the new hash, as entry->hash is the only record of
    // the chain the node hangs in.
    uint32_t old_bucket = bucket_of(hash, entry->hash);
    std::memcpy(dlock_copy(entry), row, table_entry->dlock->row_length);
    entry->hash = hash_key_columns(0, dlock_copy(entry), hash->key);
    uint32_t new_bucket = bucket_of(hash, entry->hash);
    if (new_bucket != old_bucket) {
        dlock_node *node = nullptr;
        if (!unlink_node(hash, old_bucket, entry, &node)) {
            LOG_MESG("dlock", 0, "Failed to update dlock_row");
            kfx_errno = 215;
            return -1;
        }
        // The entry may be older than those in its new chain, so it is placed by id and not
        // appended.
        insert_sorted(&hash->buckets[new_bucket], node);
    }
    entry->flags |= DLOCK_REFRESHED | DLOCK_PHYSICAL;
    if (traced()) {
        std::fprintf(stderr, "Dlock after copy on table %s%03d\n", table_entry->info->table->name,
                     table_entry->info->company);
        trace_row(table_entry, dlock_copy(entry));
    }
    return 0;
}

extern "C" int put_dlock_row_fixed(kfx_internal_cursor *cursor, const unsigned char *row, int id, int kind) {
    if (id < 1) return put_dlock_row(cursor, row, kind);
    dlock_row *entry = get_dlock_row(entry_of(cursor), id);
    if (!entry || dlock_update_row(cursor, entry, row) != 0) return -1;
    uint16_t flags = cursor->share->set_read->cursor_flags;
    if (entry_of(cursor)->session->transaction->locklog && (flags & (KFX_CURSOR_DLOCKED | KFX_CURSOR_TABLE_LOCKED)))
        dbc_layers.locklog_store_logical_lock_time(entry_of(cursor), entry, row);
    // dlock_update_row has just set this flag; a row replaced through this function is not to
    // count as refreshed.
    entry->flags &= static_cast<uint8_t>(~DLOCK_REFRESHED);
    return id;
}

extern "C" int isRowDelayedLocked(kfx_internal_cursor *cursor, const unsigned char *row) {
    const Dlock_hdr *h = entry_of(cursor)->dlock;
    // Checked first because a released header has no hash to search.
    if (!h || h->released || h->count == 0) return 0;
    dlock_row *found = find_in_bucket(h->hash, hash_key_columns(0, row, h->hash->key), row);
    return found ? static_cast<int>(found->id) : 0;
}

extern "C" int release_dlock(kfx_table_entry *entry) {
    Dlock_hdr *h = entry->dlock;
    if (!h || h->released) return 0;
    // The row must be copied out now, while its block still exists. The copy has memory of its own
    // that outlives the transaction and is reused by later releases; without a copy, relocking
    // passes the entry by.
    if (h->commit_resistant_id) {
        long i = static_cast<long>(h->commit_resistant_id) - h->start;
        dlock_row *live = i >= 1 && i <= h->count ? slot(h, static_cast<int>(i - 1)) : nullptr;
        if (live) {
            if (!h->commit_resistant_copy)
                h->commit_resistant_copy =
                    static_cast<unsigned char *>(mal_allocater(h->row_length, MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
            if (h->commit_resistant_copy) std::memcpy(h->commit_resistant_copy, dlock_copy(live), h->row_length);
        }
    }
    // Later ids continue after the released ones: with start 10 and count 3, start becomes 13 and
    // the next id is 14, so an old id 13 gives 0 and is refused.
    h->start += h->count;
    h->count = 0;
    h->released = 1;
    // Nothing is freed here: hash, nodes and blocks belong to the transaction's memory id.
    h->hash = nullptr;
    return 0;
}

extern "C" void rm_dlock(kfx_table_entry *entry) {
    release_dlock(entry);
    if (!entry->dlock) return;
    if (entry->dlock->commit_resistant_copy) mal_free(entry->dlock->commit_resistant_copy);
    mal_free(entry->dlock);
    entry->dlock = nullptr;
}

extern "C" int init_dlock_offset(kfx_internal_cursor *cursor, int first) {
    Dlock_hdr *h = entry_of(cursor)->dlock;
    if (!h || (!h->released && h->count > 0)) return -1;
    // The next row put gets exactly the id first: 100 sets start to 99, and 99 + 0 + 1 is 100.
    // Refused while rows are held, as their ids would shift.
    h->start = first - 1;
    return 0;
}

extern "C" void relock_commit_resistant_locks(kfx_transaction *transaction) {
    for (_kfx_session *s = transaction->sessions; s; s = s->next_in_trans)
        for (auto *e = static_cast<kfx_table_entry *>(s->tables); e; e = e->next) {
            Dlock_hdr *h = e->dlock;
            if (!h || !h->commit_resistant_id || !h->commit_resistant_copy) continue;
            // Gives the row its old id again: for id 7 start becomes 6, and the first put into the
            // empty header returns 6 + 0 + 1 = 7.
            h->start = h->commit_resistant_id - 1;
            if (put_dlock_row_table(e, h->commit_resistant_copy, DLOCK_DELAYED) < 0) h->commit_resistant_id = 0;
        }
}

// Forgets the ids but keeps the copy buffers, which rm_dlock frees.
extern "C" void release_commit_resistant_locks(kfx_transaction *transaction) {
    for (_kfx_session *s = transaction->sessions; s; s = s->next_in_trans)
        for (auto *e = static_cast<kfx_table_entry *>(s->tables); e; e = e->next)
            if (e->dlock) e->dlock->commit_resistant_id = 0;
}

extern "C" void release_session_locks(_kfx_session *session, int release) {
    for (auto *e = static_cast<kfx_table_entry *>(session->tables); e; e = e->next) {
        for (kfx_internal_cursor *list : {e->open, e->pending})
            for (kfx_internal_cursor *c = list; c; c = c->next) {
                if (kfx_cursor_check(c) != 0) {
                    std::fprintf(stderr, "Cursor check in session %p fails (cursor %p)\n", static_cast<void *>(session),
                                 static_cast<void *>(c));
                    return;
                }
                kfx_set_read *state = c->share->set_read;
                // Cursors must not go on naming a row whose memory is about to be freed.
                state->dlock_id = 0;
                state->cursor_flags &= static_cast<uint16_t>(~(KFX_CURSOR_DLOCKED | KFX_CURSOR_TABLE_LOCKED));
            }
        if (release) release_dlock(e);
    }
}

extern "C" int dlock_on_transaction_end(kfx_transaction *transaction, int code, int error) {
    if (transaction->locklog) {
        if (error == 520) error = transaction->detail_error;
        dbc_layers.locklog_trans_end(transaction, code, error);
    }
    // Releasing comes before freeing because release_dlock still reads the rows. The memory id
    // must then be 0 before relocking, or reserve_memory would take the freed one for usable.
    for (_kfx_session *s = transaction->sessions; s; s = s->next_in_trans)
        release_session_locks(s, transaction->dlock_memory != 0);
    if (transaction->dlock_memory) mal_free_id(transaction->dlock_memory);
    transaction->dlock_memory = 0;
    // With code 1 the commit-resistant rows are locked again, in new memory; with another code
    // they are given up.
    if (code == 1)
        relock_commit_resistant_locks(transaction);
    else
        release_commit_resistant_locks(transaction);
    return 0;
}

extern "C" int kfx_determine_row_cursor(kfx_internal_cursor **cursor, kfx_cursor *handle) {
    int company = get_compnr_from_bind(handle);
    // Companies run from 0 to 999. A bound value outside that, such as -1 when none is bound,
    // gives way to the handle's default, which must pass the same test.
    if (company < 0 || company > 999) company = handle->default_company;
    if (company < 0 || company > 999) {
        LOG_MESG("No Compnr", 0, "Unknown compnr for dlock on '%s'.", handle->table->name);
        kfx_errno = 519;
        return -1;
    }
    return kfx_get_internal_cursor(cursor, handle, company);
}
