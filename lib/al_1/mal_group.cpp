// Allocation ids: the group records, their lookup, reservation, release and emptying.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "al_1/debug_level.h"
#include "al_1/mal_report.h"
#include "al_1/mal_state.h"

// Allocator groups are created, found, emptied and freed here, all on one process-wide state
// object. The base and default groups are embedded in that object, while reserved groups form a
// linked list that starts at deflt.next, newest first. Code that acts on an existing id finds its
// group through mal_lookup, which sets up the state on first use and caches the last hit. Freeing
// a group hands its chunks to mal_chunk_release and parks the record on free_records, where the
// next reservation picks it up.
MalState mal_state;

namespace {

// Bit 31 of the debug mask asks for a memory report after emptying a group.
constexpr unsigned DEBUG_MEMORY_REPORTS = 0x80000000u;
constexpr size_t DESCRIPTION_MAX = 1023;

// Writable arrays, because mal_group holds a plain char pointer. They are never passed to
// mal_free.
char base_description[] = "base (without free)";
char default_description[] = "base (with free)";
char none_description[] = "<none>";

void init_static_group(mal_group &g, MalId id, char *description, MalColorNameFn names, MalStats &stats,
                       MalColour *colours) {
    g = mal_group{};
    g.id = id;
    g.block_size = MAL_STATIC_BLOCK_SIZE;
    g.merge_threshold = MAL_STATIC_MERGE_THRESHOLD;
    g.description = description;
    g.color_name = names;
    stats.colours = colours;
    g.stats = &stats;
}

// Rounds up to a multiple of 1024, so 5000 becomes 5120; zero or a negative size gives 4096.
size_t rounded_block_size(long size) {
    if (size <= 0) return 4096;
    return (static_cast<size_t>(size) + 1023) & ~size_t{1023};
}

bool id_in_use(MalId id) {
    for (mal_group *g = mal_state.deflt.next; g; g = g->next)
        if (g->id == id) return true;
    return false;
}

// Skips ids that callers reserved by number: with the counter at 1 and ids 1 and 2 taken, it
// returns 3 and leaves the counter at 4.
MalId next_counter_id() {
    for (;;) {
        if (mal_state.counter <= 0) mal_state.counter = 1;
        MalId id = mal_state.counter++;
        if (!id_in_use(id)) return id;
    }
}

// A recycled record still holds its old fields, so it is cleared before use; a fresh one gets the
// same state from MAL_ZERO.
mal_group *new_group_record() {
    mal_group *g = mal_state.free_records;
    if (g) {
        mal_state.free_records = g->next;
        *g = mal_group{};
        return g;
    }
    return static_cast<mal_group *>(mal_allocater_c(3, sizeof(mal_group), MAL_BASE | MAL_FREEABLE | MAL_ZERO, 0));
}

bool is_static(const mal_group *g) { return g == &mal_state.base || g == &mal_state.deflt; }

void free_group_extras(mal_group *g) {
    // The static groups keep their statistics inside mal_state and their descriptions in the
    // arrays above, so nothing of theirs came from the allocator.
    if (is_static(g)) return;
    // The colours go first, since their pointer is read through stats.
    mal_free(g->stats->colours);
    mal_free(g->stats);
    // none_description is shared by all groups without a text and is recognised by its address.
    if (g->description != none_description) mal_free(g->description);
    g->stats = nullptr;
    g->description = nullptr;
}

void unlink_group(mal_group *g) {
    for (mal_group *p = &mal_state.deflt; p->next; p = p->next) {
        if (p->next == g) {
            p->next = g->next;
            break;
        }
    }
    // The cache must not keep pointing at a record that is about to be recycled. With no reserved
    // group left it becomes null, which mal_lookup accepts.
    if (mal_state.last_lookup == g) mal_state.last_lookup = mal_state.deflt.next;
}

void format_description(mal_group *g, const char *format, va_list args) {
    char text[DESCRIPTION_MAX + 1];
    if (!format || !*format) {
        g->description = none_description;
        return;
    }
    // The exact format "xml:" is a marker: the text is then built from the help callbacks and args
    // stay unread. Without an id callback it is formatted like any other text.
    if (strcmp(format, "xml:") == 0 && mal_state.help_id_cb) {
        const char *loc = mal_state.help_loc_cb ? mal_state.help_loc_cb() : nullptr;
        snprintf(text, sizeof text, "xml:proc %d:loc %s", mal_state.help_id_cb(), loc ? loc : "");
    } else {
        vsnprintf(text, sizeof text, format, args);
    }
    g->description = mal_strsave_c(2, text, MAL_DEFAULT | MAL_FREEABLE, 0);
}

}  // namespace

void mal_init() {
    if (mal_state.initialised) return;
    init_static_group(mal_state.base, MAL_BASE_ID, base_description, m_color_group_0_without_free_cb,
                      mal_state.base_stats, mal_state.base_colours);
    init_static_group(mal_state.deflt, 0, default_description, m_color_group_0_with_free_cb, mal_state.deflt_stats,
                      mal_state.deflt_colours);
    mal_state.counter = 1;
    mal_state.initialised = true;
}

// The shift is done on a signed value so that the base group's id of -1 comes back as -1 rather
// than as a large positive number.
MalId mal_tag_id(uint64_t tag) { return static_cast<MalId>(static_cast<int64_t>(tag) >> 4); }

// Id 5 with colour 3 gives 0x53; the colour is masked so that it cannot spill into the id bits.
uint64_t mal_make_tag(MalId id, int colour) {
    return (static_cast<uint64_t>(static_cast<int64_t>(id)) << 4) | static_cast<uint64_t>(colour & 0xF);
}

// Accepts MAL_BASE_ID as well, so functions taking ids from callers reject negative values before
// they get here.
mal_group *mal_lookup(MalId id) {
    mal_init();
    if (id == 0) return &mal_state.deflt;
    if (id == MAL_BASE_ID) return &mal_state.base;
    mal_group *last = mal_state.last_lookup;
    if (last && last->id == id) return last;
    for (mal_group *g = mal_state.deflt.next; g; g = g->next) {
        if (g->id == id) {
            mal_state.last_lookup = g;
            return g;
        }
    }
    return nullptr;
}

// The first matching flag wins, in the order base, default, id, group. A negative id yields null,
// which keeps the base group out of reach through MAL_ID.
mal_group *mal_choose_group(int flags, MalId id, mal_group *group) {
    mal_init();
    if (flags & MAL_BASE) return &mal_state.base;
    if (flags & MAL_DEFAULT) return &mal_state.deflt;
    if (flags & MAL_ID) return id < 0 ? nullptr : mal_lookup(id);
    if (flags & MAL_GROUP) return group;
    return nullptr;
}

extern "C" MalId mal_reserve_id(MalId id, long block_size, MalColorNameFn color_name, const char *format, ...) {
    va_list args;
    va_start(args, format);
    MalId result = mal_reserve_id_v(id, block_size, color_name, format, args);
    va_end(args);
    return result;
}

// Returns the new id, or 0 when the id is negative or already taken. An id of 0 asks for the next
// free one from the counter.
MalId mal_reserve_id_v(MalId id, long block_size, MalColorNameFn color_name, const char *format, va_list args) {
    mal_init();
    if (id < 0) return 0;
    if (id == 0) {
        id = next_counter_id();
    } else if (id_in_use(id)) {
        return 0;
    }
    mal_group *g = new_group_record();
    g->id = id;
    g->stats = static_cast<MalStats *>(mal_allocater_c(2, sizeof(MalStats), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO, 0));
    g->stats->colours = static_cast<MalColour *>(
        mal_allocater_c(2, sizeof(MalColour) * MAL_COLOURS, MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO, 0));
    g->block_size = rounded_block_size(block_size);
    g->next = mal_state.deflt.next;
    mal_state.deflt.next = g;
    g->in_use = 0;
    format_description(g, format, args);
    g->color_name = color_name;
    mal_state.last_lookup = g;
    return id;
}

extern "C" MAL_INTERNAL int mal_free_id(MalId id) {
    if (id <= 0) return -1;
    mal_group *g = mal_lookup(id);
    if (!g) return -1;
    // Merges the default group's free list first if it has had more puts than its threshold.
    if (mal_state.deflt.free_puts > mal_state.deflt.merge_threshold) mal_sort_and_merge(&mal_state.deflt);
    unlink_group(g);
    free_group_extras(g);
    mal_fit_release(g);
    for (MalChunk *c = g->chunks; c;) {
        // The link is read before the release, because a released chunk belongs to the global
        // list, which uses the same field.
        MalChunk *older = c->link;
        mal_chunk_release(c);
        c = older;
    }
    g->chunks = nullptr;
    g->next = mal_state.free_records;
    mal_state.free_records = g;
    return 0;
}

extern "C" MAL_INTERNAL int mal_free_id_wiped(MalId id) {
    mal_group *g = id > 0 ? mal_lookup(id) : nullptr;
    if (!g) return -1;
    // Chunk headers stay for the release; volatile, so the stores stay although nothing
    // reads them, and byte-wise past the sanitizer's poisoning of free memory.
    for (MalChunk *c = g->chunks; c; c = c->link) {
        volatile char *p = mal_chunk_data(c);
        for (size_t i = 0, n = c->size - MAL_CHUNK_HEADER; i < n; ++i) p[i] = 0;
    }
    return mal_free_id(id);
}

extern "C" MAL_INTERNAL int mal_reset_id(MalId id) {
    if (id <= 0) return -1;
    mal_group *g = mal_lookup(id);
    if (!g) return -1;
    // Chunks are listed newest first, so the loop releases from the front until the last one, the
    // oldest, remains. The group keeps it and can serve requests again without obtaining a new
    // chunk.
    MalChunk *oldest = g->chunks;
    while (oldest && oldest->link) {
        MalChunk *older = oldest->link;
        mal_chunk_release(oldest);
        oldest = older;
    }
    g->chunks = oldest;
    if (oldest) {
        g->tail = mal_chunk_data(oldest);
        // The whole chunk apart from its header becomes the tail again.
        g->tail_len = oldest->size - MAL_CHUNK_HEADER;
        mal_poison(g->tail, g->tail_len);
    } else {
        g->tail = nullptr;
        g->tail_len = 0;
    }
    g->string_area = nullptr;
    g->string_left = 0;
    g->used = nullptr;
    g->free = nullptr;
    mal_fit_clear(g);
    g->free_list_bytes = 0;
    g->free_puts = 0;
    g->in_use = 0;
    memset(g->stats->colours, 0, sizeof(MalColour) * MAL_COLOURS);
    // The 9 below is MAL_REPORT_TOTALS plus MAL_REPORT_CHUNKS.
    if (static_cast<unsigned>(DEBUG_LEVEL) & DEBUG_MEMORY_REPORTS)
        m_help_ex(9, __FILE__, __LINE__, "mal_reset_id: After resetting id %d\n", id);
    return 0;
}

extern "C" int mal_change_block_size_of_id(MalId id, long size) {
    if (id < 0) return -1;
    mal_group *g = mal_lookup(id);
    if (!g) return -1;
    g->block_size = rounded_block_size(size);
    return 0;
}

extern "C" int mal_id_is_in_use(MalId id) {
    if (id < 0) return 0;
    mal_group *g = mal_lookup(id);
    // Looks at live freeable blocks alone; a group holding just non-freeable memory counts as not
    // in use.
    return g && g->used != nullptr;
}

extern "C" MAL_INTERNAL long malloc_totals(MalId id, int) {
    if (id < 0) return -1;
    mal_group *g = mal_lookup(id);
    if (!g) return -1;
    // Zero doubles as "not computed". One chunk of 4096 with a tail of 1000 and 96 bytes on the
    // free list gives 3000, headers included.
    if (g->in_use == 0) {
        size_t total = 0;
        for (MalChunk *c = g->chunks; c; c = c->link) total += c->size;
        g->in_use = total - g->tail_len - g->free_list_bytes;
    }
    return static_cast<long>(g->in_use);
}

extern "C" void mal_collect_garbage(void) {
    mal_init();
    mal_sort_and_merge(&mal_state.deflt);
}

extern "C" void mal_set_m_help_callbacks(MalHelpIdFn id_callback, MalHelpLocFn location_callback) {
    mal_state.help_id_cb = id_callback;
    mal_state.help_loc_cb = location_callback;
}

extern "C" MalHookFn set_alloc_error_hook(MalHookFn fn) {
    MalHookFn old = mal_state.error_hook;
    mal_state.error_hook = fn;
    return old;
}

extern "C" MalHookFn set_alloc_error_hook_xmlhand(MalHookFn fn) {
    MalHookFn old = mal_state.error_hook_xml;
    mal_state.error_hook_xml = fn;
    return old;
}

extern "C" void g_al_alloc_setloc(const char *file, int line) {
    // Keeps the pointer, not a copy, so the string must outlive its use.
    mal_state.caller_file = file;
    mal_state.caller_line = line;
}

extern "C" int MAL_SET_COLOR(int colour) {
    // Stores the low four bits but returns the argument unchanged: 18 stores 2 and returns 18.
    mal_state.next_colour = colour & 0xF;
    return colour;
}
