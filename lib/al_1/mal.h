// The runtime's heap: memory grouped under allocation ids, released a whole group at a time.
// Every entry point is extern "C" and exported, so loaded driver libraries share this heap.
#pragma once

#include <cstddef>

// An allocation id naming a memory group; 0 names the default group.
typedef int MalId;

// Allocation flags: the first group bit set (in this order) chooses the group.
enum MalFlags : int {
    MAL_BASE = 0x01,      // "base (without free)": lives as long as the process
    MAL_DEFAULT = 0x02,   // "base (with free)"; also chosen for id 0
    MAL_ID = 0x04,        // the group of the id argument
    MAL_GROUP = 0x08,     // the group record argument (the allocator's own use)
    MAL_FREEABLE = 0x10,  // a block with a header that can be freed and resized
    MAL_ZERO = 0x20,      // zero-filled
};

// Number of statistics colours per group.
constexpr int MAL_COLOURS = 16;

struct mal_group;

typedef const char *(*MalColorNameFn)(int colour);
typedef int (*MalHelpIdFn)(void);
typedef const char *(*MalHelpLocFn)(void);
typedef void (*MalHookFn)(const char *text);

extern "C" {

// Exhausted memory and damaged blocks never return: the allocator logs to its log file
// and aborts. Null results below mean a refused request, not a shortage.

// Reserves a group: id 0 takes the next free id; block_size is the size of its chunks; the
// description is formatted from format. The id, or 0 when id is negative or already in use.
MalId mal_reserve_id(MalId id, long block_size, MalColorNameFn color_name, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
// len bytes in the group the flags choose (MalFlags); freeable blocks may have len 0, others
// need len > 0. The block, or null for a refused length or an unknown group. Not zeroed
// unless MAL_ZERO. Freeable blocks go with mal_free or their group, others only with their group.
void *mal_allocater(long len, int flags, MalId id = 0, mal_group *group = nullptr);
// As mal_allocater, booked under the statistics colour (0-15).
void *mal_allocater_c(int colour, long len, int flags, MalId id = 0, mal_group *group = nullptr);
// The colour of the next allocation only; returns colour.
int MAL_SET_COLOR(int colour);
// Frees a freeable block; null is ignored; a pointer that is not a live freeable block aborts.
void mal_free(void *p);
// Resizes a freeable block in its group, keeping its bytes (a grown block's new bytes are
// zero): the block (possibly moved), or null for len < 0. Null p allocates a zeroed block.
void *mal_realloc(void *p, long len);
// A NUL-terminated copy of s (null counts as "") in the chosen group; an empty string that
// need not be freeable is a shared "" and must not be freed.
char *mal_strsave(const char *s, int flags, MalId id);
char *mal_strsave_c(int colour, const char *s, int flags, MalId id);
// Freeable copies in the default group, freed with mal_free.
char *new_char_string(const char *s);
unsigned char *new_uchar_string(const unsigned char *s);
// A copy of len bytes at p, or null for len < 1 or null p.
void *mal_memsave(const void *p, long len, int flags, MalId id);
void *mal_memsave_c(int colour, const void *p, long len, int flags, MalId id);
// Releases the group with all its memory and frees its id: 0, or -1 for an unknown id.
int mal_free_id(MalId id);
// The same, first zeroing every byte of the group's memory (live, freed and unused blocks
// alike): for a group that held secrets.
int mal_free_id_wiped(MalId id);
// Empties the group and keeps its oldest chunk for reuse: 0, or -1 for an unknown id.
int mal_reset_id(MalId id);
// 0, or -1 for an unknown id.
int mal_change_block_size_of_id(MalId id, long size);
// 1 when the group holds live freeable blocks, else 0.
int mal_id_is_in_use(MalId id);
// Bytes in use in the group, or -1 for an unknown id.
long malloc_totals(MalId id, int unused);
// Sorts and merges the default group's free list.
void mal_collect_garbage(void);
void mal_set_m_help_callbacks(MalHelpIdFn id_callback, MalHelpLocFn location_callback);
// Install a hook called with the text of a memory error; return the previous hook.
MalHookFn set_alloc_error_hook(MalHookFn fn);
MalHookFn set_alloc_error_hook_xmlhand(MalHookFn fn);
// The source position shown in memory reports for the next allocation.
void g_al_alloc_setloc(const char *file, int line);

// The same entry points with the caller's source position in front (ignored).
MalId overleap_mal_reserve_id(const char *file, int line, MalId id, long block_size, MalColorNameFn color_name,
                              const char *format, ...) __attribute__((format(printf, 6, 7)));
void *overleap_mal_allocater(const char *file, int line, long len, int flags, MalId id, mal_group *group);
void *overleap_mal_allocater_c(const char *file, int line, int colour, long len, int flags, MalId id, mal_group *group);
void overleap_mal_free(const char *file, int line, void *p);
int overleap_mal_free_id(const char *file, int line, MalId id);
int overleap_mal_reset_id(const char *file, int line, MalId id);
void *overleap_mal_realloc(const char *file, int line, void *p, long len);
char *overleap_mal_strsave(const char *file, int line, const char *s, int flags, MalId id);
char *overleap_mal_strsave_c(const char *file, int line, int colour, const char *s, int flags, MalId id);
void *overleap_mal_memsave(const char *file, int line, const void *p, long len, int flags, MalId id);
void *overleap_mal_memsave_c(const char *file, int line, int colour, const void *p, long len, int flags, MalId id);
void *overleap_mem_alloc(const char *file, int line, long len, MalId id, int colour);
MalId overleap_mem_alloc_id(const char *file, int line, const char *description, long block_size);
void overleap_mem_free(const char *file, int line, void *p);
int overleap_mem_free_id(const char *file, int line, MalId id);
int overleap_mem_reset_id(const char *file, int line, MalId id);

// The consistency check is switched off: these do nothing.
void cntr_overleap(void);
void put_cntr_overleap_on(void);
void put_cntr_overleap_off(void);

// The interface for loaded libraries, over the functions above: mem_alloc_id reserves a
// new id (0 on failure), mem_alloc allocates a freeable block in it, mem_free frees one; the
// checks and counts below always answer "valid" (1), 0 or their argument.
MalId mem_alloc_id(const char *description, long block_size);
int mem_reset_id(MalId id);
int mem_free_id(MalId id);
void *mem_alloc(long len, MalId id, int colour);
void mem_free(void *p);
int mem_all_ids_freed(void);
int mem_p_valid(void *p);
long mem_size_allocated(void);
long mem_size_allocated_on_id(MalId id);
void *mem_for_all_blocks(void *arg);
void *mem_all_blocks_ok(void *arg);
void *mem_p_in_block(void *arg);
void *SQLNewGetMemoryFunctions(void *arg);
void *SQLNewSetMemoryFunctions(void *arg);

// The allocator's exported entry points, null-terminated (shown at start-up on request).
extern void *list_of_alloc_symbols[];

}  // extern "C"
