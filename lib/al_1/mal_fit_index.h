// Size classes beside a group's free list, so a fit is found without walking the list.
// The list itself, its order and the block each request takes stay as the walk gives them.
#pragma once

#include <cstddef>
#include <cstdint>

struct MalBlock;
struct mal_group;

// Blocks of at least this size carry their class links in their data; smaller free blocks
// stay only on the list, and requests that small walk it.
constexpr size_t MAL_FIT_INDEXED_MIN = 56;
// Largest exact class; bigger free blocks share one list scanned in list order.
constexpr size_t MAL_FIT_CLASS_MAX = 8192;
constexpr size_t MAL_FIT_CLASSES = MAL_FIT_CLASS_MAX / 8 + 1;
constexpr size_t MAL_FIT_WORDS = (MAL_FIT_CLASSES + 63) / 64;

// One group's classes. Position keys grow along the free list.
struct MalFitIndex {
    MalBlock *heads[MAL_FIT_CLASSES];    // per size / 8: that size's free blocks in list order
    int64_t head_keys[MAL_FIT_CLASSES];  // key of each class's head, compared without touching it
    MalBlock *large;                     // blocks above MAL_FIT_CLASS_MAX in list order
    uint64_t nonempty[MAL_FIT_WORDS];    // bit per class with a block
    int64_t head_key;                    // key of the newest block pushed at the list's head
    MalFitIndex *next_spare;
};

// Records block b, just linked at the head of g's free list.
void mal_fit_push_head(mal_group *g, MalBlock *b);
// Forgets block b (still of the size it was recorded with) before it leaves g's free list.
void mal_fit_remove(mal_group *g, MalBlock *b);
// Records b, the head of g's free list, again after its size grew from old_size. The head
// leads the large list already, so a block that was large keeps its place.
void mal_fit_relink_head(mal_group *g, MalBlock *b, size_t old_size);
inline void mal_fit_resize_head(mal_group *g, MalBlock *b, size_t old_size) {
    if (old_size <= MAL_FIT_CLASS_MAX) mal_fit_relink_head(g, b, old_size);
}
// Numbers g's free list afresh after it was rebuilt.
void mal_fit_rebuild(mal_group *g);
// Forgets every block of g (its free list was emptied); release also gives the classes back.
void mal_fit_clear(mal_group *g);
void mal_fit_release(mal_group *g);
// The free block the list walk takes for a request of size bytes (header included): the
// first within the close-fit slack, else the smallest, earliest among equals; close tells
// which. Null when none fits.
MalBlock *mal_fit_find(mal_group *g, size_t size, size_t close_fit, bool &close);
