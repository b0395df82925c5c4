// HashTbl: intrusive hash tables of records keyed by NUL-terminated byte strings.
// Elements carry their own link field and key; chains are kept in ascending key order.
#pragma once

#include <cstddef>

// Creation flags.
enum HashTblFlags : int {
    HASH_FIRST_CHAR = 0x01,     // hash on the first key byte only; always 128 slots
    HASH_KEY_POINTER = 0x02,    // the element holds a pointer to its key at the key offset
    HASH_KEY_INLINE = 0x04,     // the element holds the key itself at the key offset
    HASH_KEY_FUNCTION = 0x08,   // the key is computed by a function
    HASH_CALLER_MEMORY = 0x10,  // the table comes from the caller's allocation function
};

typedef const char *(*HashKeyFn)(void *element);
typedef void *(*HashAllocFn)(size_t size);

struct HashTbl {
    int flags;  // creation flags less HASH_CALLER_MEMORY
    int link_offset;
    unsigned int slot_count;
    int key_offset;
    HashKeyFn key_function;
    void **slots;        // follows the header
    bool caller_memory;  // the memory belongs to the caller's allocator, not to mal_
};

extern "C" {

// `key` is the address of the sample element's key field, or the key function with
// HASH_KEY_FUNCTION; `alloc` is used with HASH_CALLER_MEMORY and must return zeroed memory.
HashTbl *creat_hash_tbl(void *sample, void *link, const void *key, unsigned int slot_count, int flags,
                        HashAllocFn alloc);
void hash_link(HashTbl *table, void *element);
void hash_unlink(HashTbl *table, void *element);
void *hash_search(HashTbl *table, const char *key);
void *hash_psearch(HashTbl *table, const char *key);
void *hash_asearch(HashTbl *table, const char *key);
void *hash_next(HashTbl *table, void *element);
void *hash_pnext(HashTbl *table, void *element);
void *hash_seq(HashTbl *table, void *previous, int *slot);
int loop_hash_ext(HashTbl *table, int (*callback)(void *element, void *data), void *data);
int loop_hash(HashTbl *table, void (*fn)(void *element));
int count_hash(HashTbl *table);
void clean_hash(HashTbl *table);
void hash_destroy(HashTbl *table, void (*release)(void *element));

}  // extern "C"

// The hash of a key (unsigned 32-bit arithmetic) and its slot in a table of that many slots.
unsigned int hash_key_value(const char *key, bool first_char_only);
unsigned int hash_slot_of(unsigned int hash, unsigned int slot_count);
