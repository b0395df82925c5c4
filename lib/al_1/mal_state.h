// The allocator's records and process-wide state, shared by its source files only.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "al_1/mal.h"
#include "al_1/mal_asan.h"
#include "al_1/mal_fit_index.h"

// A stretch of memory obtained for a group: link (group chain or global free list) and
// size including this header.
struct MalChunk {
    MalChunk *link;
    size_t size;
};
constexpr size_t MAL_CHUNK_HEADER = sizeof(MalChunk);

// Header of a freeable block; the caller's data follows it, 8-aligned.
struct MalBlock {
    uint64_t tag;  // allocation id << 4 | colour
    size_t size;   // whole block including the header; bit 0 marks a block on a free list
    MalBlock *next;
    MalBlock *prev;
};
constexpr size_t MAL_BLOCK_HEADER = sizeof(MalBlock);
constexpr size_t MAL_FREE_MARK = 1;

// One statistics colour of a group.
struct MalColour {
    size_t bytes;          // bytes currently booked
    size_t peak;           // peak of bytes
    size_t nonfree_count;  // non-freeable allocations
    size_t realloc_count;  // reallocations
    size_t live_count;     // live freeable blocks
};

struct MalStats {
    MalColour *colours;                         // MAL_COLOURS entries
    size_t prev_in_use, prev_total, prev_free;  // figures of the previous memory report
};

struct mal_group {
    MalId id;
    size_t tail_len;  // bytes left in the tail, the unused end of the newest chunk
    char *tail;
    char *string_area;  // next free byte of the non-freeable string area
    uint16_t merge_threshold;
    mal_group *next;
    MalChunk *chunks;  // newest first
    size_t block_size;
    MalBlock *used;  // live freeable blocks, newest first
    MalBlock *free;
    size_t string_left;
    unsigned free_puts;  // blocks put on the free list since the last merge
    size_t in_use;       // cached; 0 means not computed
    size_t total;
    size_t free_bytes;
    char *description;
    MalColorNameFn color_name;
    MalStats *stats;
    size_t free_list_bytes;  // running total of the free list, for the merge decision
    MalFitIndex *fit_index;  // size classes of the free list; null until it first holds a block
};

// Id of the base group in block headers; never accepted from callers.
constexpr MalId MAL_BASE_ID = -1;
constexpr size_t MAL_STATIC_BLOCK_SIZE = 32768;
constexpr uint16_t MAL_STATIC_MERGE_THRESHOLD = 5;
constexpr size_t MAL_MERGE_STACK_ENTRIES = 5120;

struct MalState {
    mal_group base;
    mal_group deflt;  // head of the group list
    MalColour base_colours[MAL_COLOURS];
    MalColour deflt_colours[MAL_COLOURS];
    MalStats base_stats;
    MalStats deflt_stats;
    bool initialised;
    mal_group *last_lookup;
    MalId counter;
    mal_group *free_records;
    MalChunk *free_chunks;  // sorted by address, neighbours merged
    size_t free_chunk_bytes;
    size_t sys_bytes;  // bytes obtained from the system
    size_t sys_peak;
    int next_colour;
    MalHookFn error_hook;
    MalHookFn error_hook_xml;
    MalHelpIdFn help_id_cb;
    MalHelpLocFn help_loc_cb;
    const char *caller_file;
    int caller_line;
};

extern MalState mal_state;
// Low-memory warning threshold in megabytes; 0 switches the check off.
extern "C" unsigned mal_low_memory_mb;

// State and groups (mal_group.cpp).
void mal_init();
MalId mal_reserve_id_v(MalId id, long block_size, MalColorNameFn color_name, const char *format, va_list args);
mal_group *mal_lookup(MalId id);
mal_group *mal_choose_group(int flags, MalId id, mal_group *group);
inline size_t mal_round8(size_t n) { return (n + 7) & ~size_t{7}; }
inline MalBlock *mal_block_of(void *p) {
    return reinterpret_cast<MalBlock *>(static_cast<char *>(p) - MAL_BLOCK_HEADER);
}
inline void *mal_data_of(MalBlock *b) { return reinterpret_cast<char *>(b) + MAL_BLOCK_HEADER; }
inline char *mal_chunk_data(MalChunk *c) { return reinterpret_cast<char *>(c) + MAL_CHUNK_HEADER; }
MalId mal_tag_id(uint64_t tag);
uint64_t mal_make_tag(MalId id, int colour);

// Allocation inside a group (mal_core.cpp).
void *mal_take_from_tail(mal_group *g, size_t need);
void mal_free_list_push(mal_group *g, MalBlock *b);
void mal_free_list_put(mal_group *g, MalBlock *b);
void mal_sort_and_merge(mal_group *g);
void mal_book(mal_group *g, int colour, size_t bytes, bool freeable);
MalBlock *mal_checked_block(void *p, const char *file, int line);

// Global free-chunk list and memory from the system (mal_chunks.cpp).
void mal_chunk_release(MalChunk *c);
MalChunk *mal_chunk_take_first_fit(size_t size);
MalChunk *mal_chunk_take_at(char *where, size_t min_size, size_t want);
char *mal_sys_get(size_t size);
char *mal_sys_break();
bool mal_sys_contains(const void *p, size_t n);
char *mal_sys_first();

// Fatal paths (mal_failure.cpp).
[[noreturn]] void mal_memory_error(const char *file, int line, const char *text);
[[noreturn]] void mal_no_memory(int err, size_t size, bool first_time, void *ret);
[[noreturn]] void mal_negative_request();
// Warns once the heap would have less than the threshold left after a request.
void mal_check_low_memory(size_t room_after);
