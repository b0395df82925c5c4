// HashTbl: slot choice, sorted chains, search, walking and release.
#include "al_1/hashtbl.h"

#include <cstdint>
#include <cstring>

#include "al_1/mal.h"

namespace {

// Keeps the caller's records in chained hash slots, threading each chain through a link field
// inside the records, so linking allocates nothing. creat_hash_tbl turns addresses within a sample
// record into byte offsets, and the other calls reach links and stored keys through them. Chains
// stay in ascending strcmp order, which lets a search stop early and puts equal keys side by side.
// A record's key must not change while it is linked, because hash_unlink computes the slot from it
// again.
constexpr unsigned int FIRST_CHAR_SLOTS = 128;

// Returns a reference, so callers can follow a link, overwrite it, or take its address as
// hash_link and hash_unlink do.
void *&link_of(const HashTbl *t, void *element) {
    return *reinterpret_cast<void **>(static_cast<char *>(element) + t->link_offset);
}

const char *pointed_key(const HashTbl *t, void *element) {
    return *reinterpret_cast<const char **>(static_cast<char *>(element) + t->key_offset);
}

const char *key_of(const HashTbl *t, void *element) {
    if (t->flags & HASH_KEY_POINTER) return pointed_key(t, element);
    if (t->flags & HASH_KEY_INLINE) return static_cast<const char *>(element) + t->key_offset;
    // creat_hash_tbl admits exactly one key flag, so key_function is set whenever the two tests
    // above fail.
    return t->key_function(element);
}

int compare(const char *a, const char *b) { return strcmp(a, b); }  // unsigned bytes, like the C library

unsigned int slot_for(const HashTbl *t, const char *key, bool whole_key) {
    return hash_slot_of(hash_key_value(key, !whole_key && (t->flags & HASH_FIRST_CHAR)), t->slot_count);
}

void *search(const HashTbl *t, const char *key, bool whole_key, const char *(*key_fn)(const HashTbl *, void *)) {
    if (!t || !key) return nullptr;
    for (void *e = t->slots[slot_for(t, key, whole_key)]; e; e = link_of(t, e)) {
        int c = compare(key_fn(t, e), key);
        if (c == 0) return e;
        // Keys only grow along a chain, so once one is greater the wanted key cannot follow.
        if (c > 0) break;
    }
    return nullptr;
}

// Looking one link ahead is enough, because the ordering keeps equal keys adjacent.
void *next_equal(const HashTbl *t, void *element, const char *(*key_fn)(const HashTbl *, void *)) {
    if (!t || !element) return nullptr;
    void *next = link_of(t, element);
    if (next && compare(key_fn(t, next), key_fn(t, element)) == 0) return next;
    return nullptr;
}

// Adapter for loop_hash: the real function travels in the data argument, and the constant 1 keeps
// loop_hash_ext from stopping early.
int call_plain(void *element, void *fn) {
    reinterpret_cast<void (*)(void *)>(fn)(element);
    return 1;
}

}  // namespace

// Counts the first byte twice, then alternately multiplies and adds the rest, wrapping at 32 bits.
// For "abc": 97 + 97 = 194, 194 * 98 = 19012, 19012 + 99 = 19111. An empty key gives 0.
unsigned int hash_key_value(const char *key, bool first_char_only) {
    const unsigned char *k = reinterpret_cast<const unsigned char *>(key);
    uint32_t h = k[0];
    if (first_char_only || h == 0) return h;
    h += k[0];
    bool multiply = true;
    for (const unsigned char *p = k + 1; *p; ++p, multiply = !multiply) {
        if (multiply)
            h *= *p;
        else
            h += *p;
    }
    return h;
}

// For a power of two the mask equals the remainder: 19111 in 8 slots gives 7, while 10 slots take
// the division and give 1. A count of 0 would pass the mask test and return the hash itself, which
// is why creat_hash_tbl refuses it.
unsigned int hash_slot_of(unsigned int hash, unsigned int slot_count) {
    if ((slot_count & (slot_count - 1)) == 0) return hash & (slot_count - 1);
    return hash % slot_count;
}

extern "C" HashTbl *creat_hash_tbl(void *sample, void *link, const void *key, unsigned int slot_count, int flags,
                                   HashAllocFn alloc) {
    // Overrides the caller's count, even 0. First bytes that differ by 128, such as 65 and 193,
    // share a slot.
    if (flags & HASH_FIRST_CHAR) slot_count = FIRST_CHAR_SLOTS;
    if (slot_count == 0) return nullptr;
    // Exactly one way to find an element's key; a key function must be given.
    int key_ways = flags & (HASH_KEY_POINTER | HASH_KEY_INLINE | HASH_KEY_FUNCTION);
    if (key_ways != HASH_KEY_POINTER && key_ways != HASH_KEY_INLINE && key_ways != HASH_KEY_FUNCTION) return nullptr;
    if (!key) return nullptr;
    bool caller_memory = (flags & HASH_CALLER_MEMORY) != 0;
    // Header and slot array form one block, so a single free releases both.
    size_t size = sizeof(HashTbl) + sizeof(void *) * slot_count;
    void *mem = nullptr;
    if (caller_memory)
        mem = alloc ? alloc(size) : nullptr;
    else
        mem = mal_allocater(static_cast<long>(size), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO, 0);
    if (!mem) return nullptr;
    HashTbl *t = static_cast<HashTbl *>(mem);
    char *base = static_cast<char *>(sample);
    t->flags = flags & ~HASH_CALLER_MEMORY;
    // The sample serves only for its addresses and is not read: a link field 8 bytes into it gives
    // offset 8 for every element.
    t->link_offset = static_cast<int>(static_cast<char *>(link) - base);
    t->slot_count = slot_count;
    if (flags & HASH_KEY_FUNCTION) {
        t->key_offset = 0;
        t->key_function = reinterpret_cast<HashKeyFn>(const_cast<void *>(key));
    } else {
        t->key_offset = static_cast<int>(static_cast<const char *>(key) - base);
        t->key_function = nullptr;
    }
    // No loop clears the slots; they start as empty chains only because the memory arrives zeroed.
    t->slots = reinterpret_cast<void **>(t + 1);
    t->caller_memory = caller_memory;
    return t;
}

extern "C" void hash_link(HashTbl *t, void *element) {
    if (!t || !element) return;
    const char *key = key_of(t, element);
    // Points at whichever pointer will lead to the new element, so inserting at the head needs no
    // special case. The walk stops at the first key not below the new one, which places the newest
    // of several equal keys first.
    void **at = &t->slots[slot_for(t, key, false)];
    while (*at && compare(key_of(t, *at), key) < 0) at = &link_of(t, *at);
    link_of(t, element) = *at;
    *at = element;
}

extern "C" void hash_unlink(HashTbl *t, void *element) {
    if (!t || !element) return;
    // The key only picks the chain; the match is by address, so the right one of several equal
    // keys is removed.
    void **at = &t->slots[slot_for(t, key_of(t, element), false)];
    while (*at && *at != element) at = &link_of(t, *at);
    // An element not found in its chain leaves the table unchanged. The removed element's own link
    // is not cleared.
    if (*at) *at = link_of(t, element);
}

extern "C" void *hash_search(HashTbl *t, const char *key) { return search(t, key, false, key_of); }

// Reads keys through the stored pointer without checking the flags, so it suits only
// HASH_KEY_POINTER tables.
extern "C" void *hash_psearch(HashTbl *t, const char *key) { return search(t, key, false, pointed_key); }

extern "C" void *hash_asearch(HashTbl *t, const char *key) { return search(t, key, true, key_of); }

extern "C" void *hash_next(HashTbl *t, void *element) { return next_equal(t, element, key_of); }

extern "C" void *hash_pnext(HashTbl *t, void *element) { return next_equal(t, element, pointed_key); }

// Start with a null previous, then pass back the last result and the same slot variable, which
// remembers the chain being walked. The previous element's link is read, so it must still be
// valid.
extern "C" void *hash_seq(HashTbl *t, void *previous, int *slot) {
    if (!t || !slot) return nullptr;
    unsigned int i;
    if (!previous) {
        i = 0;
    } else {
        if (void *next = link_of(t, previous)) return next;
        i = static_cast<unsigned int>(*slot) + 1;
    }
    for (; i < t->slot_count; ++i) {
        if (t->slots[i]) {
            *slot = static_cast<int>(i);
            return t->slots[i];
        }
    }
    *slot = static_cast<int>(t->slot_count);
    return nullptr;
}

extern "C" int loop_hash_ext(HashTbl *t, int (*callback)(void *element, void *data), void *data) {
    int result = 1;
    if (!t || !callback || t->slot_count == 0) return result;
    for (unsigned int i = 0; i < t->slot_count; ++i) {
        for (void *e = t->slots[i]; e;) {
            // Fetched before the callback, which may therefore unlink or free the element it is
            // given.
            void *next = link_of(t, e);
            result = callback(e, data);
            if (result == 0) return 0;
            e = next;
        }
    }
    return result;
}

extern "C" int loop_hash(HashTbl *t, void (*fn)(void *element)) {
    // Without this, call_plain would call through a null pointer; the null callback makes
    // loop_hash_ext return 1.
    if (!fn) return loop_hash_ext(t, nullptr, nullptr);
    return loop_hash_ext(t, call_plain, reinterpret_cast<void *>(fn));
}

extern "C" int count_hash(HashTbl *t) {
    int n = 0;
    if (!t) return 0;
    for (unsigned int i = 0; i < t->slot_count; ++i)
        for (void *e = t->slots[i]; e; e = link_of(t, e)) ++n;
    return n;
}

extern "C" void clean_hash(HashTbl *t) {
    // A table in the caller's memory (shared memory, say) is the caller's to release.
    if (t && !t->caller_memory) mal_free(t);
}

extern "C" void hash_destroy(HashTbl *t, void (*release)(void *element)) {
    if (!t) return;
    for (unsigned int i = 0; i < t->slot_count; ++i) {
        for (void *e = t->slots[i]; e;) {
            void *next = link_of(t, e);
            // Must release only what the element owns, since the element itself goes to mal_free
            // next.
            if (release) release(e);
            mal_free(e);
            e = next;
        }
    }
    clean_hash(t);
}
