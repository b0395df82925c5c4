// Allocation inside a group: bump allocation from the tail, freeable blocks with their
// used and free lists, freeing, lazy sorting and merging of free lists, resizing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "al_1/assertion.h"
#include "al_1/mal_state.h"

namespace {

// Loaded libraries look the mem_ and overleap_ entry points up by name in the program: they
// must be linked wherever the allocator is, even when the program itself calls none of them.
[[gnu::used]] void **const keep_exported_entry_points = list_of_alloc_symbols;

// A free block at most this much larger than needed ends the search.
constexpr size_t CLOSE_FIT = 16;
// A block is split only when more than this would be left over.
constexpr size_t SPLIT_SLACK = 32;
constexpr size_t KB = 1024;

MAL_INTERNAL size_t block_size(const MalBlock *b) { return b->size & ~MAL_FREE_MARK; }

// b must be on the list that head starts. Its own links stay as they were; link_head sets both
// afresh.
MAL_INTERNAL void unlink_from(MalBlock *&head, MalBlock *b) {
    if (b->prev)
        b->prev->next = b->next;
    else
        head = b->next;
    if (b->next) b->next->prev = b->prev;
}

MAL_INTERNAL void link_head(MalBlock *&head, MalBlock *b) {
    b->prev = nullptr;
    b->next = head;
    if (head) head->prev = b;
    head = b;
}

MAL_INTERNAL MalBlock *make_free_block(char *at, size_t size, MalId id, int colour) {
    MalBlock *b = reinterpret_cast<MalBlock *>(at);
    b->tag = mal_make_tag(id, colour);
    b->size = size | MAL_FREE_MARK;
    b->next = b->prev = nullptr;
    return b;
}

// The old tail of a group becomes a free block when it can hold a header.
MAL_INTERNAL void retire_tail(mal_group *g) {
    // A shorter rest cannot hold a header, so it stays unused inside its chunk.
    if (g->tail && g->tail_len >= MAL_BLOCK_HEADER)
        mal_free_list_push(g, make_free_block(g->tail, g->tail_len, g->id, 0));
    g->tail = nullptr;
    g->tail_len = 0;
}

// A new newest chunk whose data becomes the tail.
MAL_INTERNAL void adopt_chunk(mal_group *g, MalChunk *c) {
    retire_tail(g);
    c->link = g->chunks;
    g->chunks = c;
    g->tail = mal_chunk_data(c);
    g->tail_len = c->size - MAL_CHUNK_HEADER;
}

MAL_INTERNAL bool extend_tail_from_free_chunk(mal_group *g, size_t need) {
    if (!g->tail) return false;
    size_t missing = need - g->tail_len;
    // Rounds up past the next KB: 1500 missing bytes ask for 2048, and exactly 1024 ask for 2048
    // too. A chunk below want + KB is taken whole.
    size_t want = (missing / KB + 1) * KB;
    MalChunk *c = mal_chunk_take_at(g->tail + g->tail_len, missing, want + KB);
    if (!c) return false;
    size_t got = c->size;
    g->chunks->size += got;
    g->tail_len += got;
    return true;
}

MAL_INTERNAL size_t chunk_request(const mal_group *g, size_t need) {
    // An oversized request gets a chunk of its own size in whole KB: 5000 bytes with the header
    // become 5120.
    if (need + MAL_CHUNK_HEADER > g->block_size) return (need + MAL_CHUNK_HEADER) / KB * KB + KB;
    return g->block_size;
}

MAL_INTERNAL void *allocate_freeable(mal_group *g, size_t len) {
    size_t size = mal_round8(len) + MAL_BLOCK_HEADER;
    if (size < len) mal_negative_request();
    bool close = false;
    MalBlock *b = g->free ? mal_fit_find(g, size, CLOSE_FIT, close) : nullptr;
    // Merging costs a pass over the whole list, so it waits until no close fit was found, the free
    // bytes exceed a standard chunk plus this request, and enough blocks were freed since the last
    // merge. The search is repeated because merging may have absorbed b or moved it into the tail.
    if (!close && g->free_list_bytes > g->block_size + len && g->free_puts > g->merge_threshold) {
        mal_sort_and_merge(g);
        b = mal_fit_find(g, size, CLOSE_FIT, close);
    }
    if (b) {
        // The index finds b's class from its size, so b leaves the index before its size changes.
        mal_fit_remove(g, b);
        unlink_from(g->free, b);
        g->free_list_bytes -= block_size(b);
        size_t have = block_size(b);
        // For a size of 64, a 96-byte block is handed out whole and a 104-byte one is split into
        // 64 and 40.
        if (have > size + SPLIT_SLACK) {
            mal_free_list_push(g, make_free_block(reinterpret_cast<char *>(b) + size, have - size, g->id, 0));
            have = size;
        }
        // Stored without MAL_FREE_MARK, which is what lets the block pass as live in
        // mal_checked_block.
        b->size = have;
    } else {
        b = static_cast<MalBlock *>(mal_take_from_tail(g, size));
        b->size = size;
    }
    int colour = mal_state.next_colour;
    b->tag = mal_make_tag(g->id, colour);
    link_head(g->used, b);
    mal_book(g, colour, b->size, true);
    return mal_data_of(b);
}

// Relinks the sorted free blocks, merging neighbours; a run that ends at the tail joins it.
MAL_INTERNAL void rebuild_merged(mal_group *g, MalBlock **table, size_t n) {
    // The list is built anew from the table; the size index is stale until the caller runs
    // mal_fit_rebuild. Merging leaves free_list_bytes alone, as the sum is the same: 64 and 32
    // bytes side by side become one block of 96.
    g->free = nullptr;
    MalBlock *last = nullptr;
    for (size_t i = 0; i < n; ++i) {
        MalBlock *b = table[i];
        if (last && reinterpret_cast<char *>(last) + block_size(last) == reinterpret_cast<char *>(b)) {
            last->size = (block_size(last) + block_size(b)) | MAL_FREE_MARK;
            continue;
        }
        b->next = nullptr;
        b->prev = last;
        if (last)
            last->next = b;
        else
            g->free = b;
        last = b;
    }
    if (last && g->tail && reinterpret_cast<char *>(last) + block_size(last) == g->tail) {
        g->free_list_bytes -= block_size(last);
        g->tail = reinterpret_cast<char *>(last);
        g->tail_len += block_size(last);
        if (last->prev)
            last->prev->next = nullptr;
        else
            g->free = nullptr;
        mal_poison(g->tail, g->tail_len);
    }
}

// Blocks pushed since the last merge lead the list; behind them it is still in address
// order. A short unsorted front is sorted on its own and merged into that run.
MAL_INTERNAL void sort_by_address(MalBlock **table, size_t n) {
    constexpr size_t FRONT_MAX = 1024;
    // The loop below walks back to the start of the ascending run at the end: for addresses 50,
    // 10, 20, 30 run becomes 1, so only 50 is copied to front. n must be at least 1.
    size_t run = n - 1;
    while (run > 0 && table[run - 1] < table[run]) --run;
    if (run > FRONT_MAX) {
        std::sort(table, table + n);
        return;
    }
    MalBlock *front[FRONT_MAX];
    std::copy(table, table + run, front);
    std::sort(front, front + run);
    // Writing never overtakes reading, since out equals j minus the front entries still waiting.
    // Once front is used up, the rest of the run is already in place.
    size_t a = 0, j = run, out = 0;
    while (a < run) table[out++] = j < n && table[j] < front[a] ? table[j++] : front[a++];
}

MAL_INTERNAL void copy_bytes(void *to, const void *from, size_t n) { memcpy(to, from, n); }

}  // namespace

MAL_INTERNAL void mal_book(mal_group *g, int colour, size_t bytes, bool freeable) {
    MalColour &c = g->stats->colours[colour & 0xF];
    c.bytes += bytes;
    if (c.bytes > c.peak) c.peak = c.bytes;
    if (freeable)
        ++c.live_count;
    else
        ++c.nonfree_count;
    g->in_use = 0;
}

// Tries the tail itself, then a free chunk that starts where the tail ends, then the first free
// chunk large enough, and last the system. need must be a multiple of 8 to keep later pointers
// aligned. The bytes come back still poisoned; mal_allocater opens them.
MAL_INTERNAL void *mal_take_from_tail(mal_group *g, size_t need) {
    if (!g->tail || g->tail_len < need) {
        if (!extend_tail_from_free_chunk(g, need)) {
            size_t request = chunk_request(g, need);
            MalChunk *c = mal_chunk_take_first_fit(request);
            if (c) {
                adopt_chunk(g, c);
            } else {
                char *mem = mal_sys_get(request);
                // Memory that continues the tail enlarges the newest chunk instead of starting
                // another, so the old tail is used up and no second header is spent.
                if (g->tail && mem == g->tail + g->tail_len) {
                    g->chunks->size += request;
                    g->tail_len += request;
                } else {
                    c = reinterpret_cast<MalChunk *>(mem);
                    c->size = request;
                    adopt_chunk(g, c);
                }
            }
        }
    }
    char *p = g->tail;
    g->tail += need;
    g->tail_len -= need;
    // The tail ends the newest chunk.
    AL_CHECK(g->tail + g->tail_len == reinterpret_cast<char *>(g->chunks) + g->chunks->size);
    return p;
}

MAL_INTERNAL void mal_free_list_push(mal_group *g, MalBlock *b) {
    b->size |= MAL_FREE_MARK;
    link_head(g->free, b);
    mal_fit_push_head(g, b);
    g->free_list_bytes += block_size(b);
    mal_poison(mal_data_of(b), block_size(b) - MAL_BLOCK_HEADER);
}

// A freed block goes to the head, merged with the old head when the two touch.
MAL_INTERNAL void mal_free_list_put(mal_group *g, MalBlock *b) {
    ++g->free_puts;
    MalBlock *head = g->free;
    size_t size = block_size(b);
    if (head) {
        char *hp = reinterpret_cast<char *>(head);
        char *bp = reinterpret_cast<char *>(b);
        // b lies directly behind the head, so the head grows in place, from 64 to 104 bytes when b
        // has 40.
        if (hp + block_size(head) == bp) {
            size_t old_size = block_size(head);
            head->size = (old_size + size) | MAL_FREE_MARK;
            mal_fit_resize_head(g, head, old_size);
            g->free_list_bytes += size;
            mal_poison(bp, size);
            return;
        }
        if (bp + size == hp) {
            // b lies directly before the head, so the head leaves the list and the index under its
            // old size. The push below then counts the joined size once.
            mal_fit_remove(g, head);
            unlink_from(g->free, head);
            g->free_list_bytes -= block_size(head);
            b->size = size + block_size(head);
        }
    }
    mal_free_list_push(g, b);
}

MAL_INTERNAL void mal_sort_and_merge(mal_group *g) {
    g->free_puts = 0;
    size_t n = 0;
    for (MalBlock *b = g->free; b; b = b->next) ++n;
    if (n == 0) return;
    MalBlock *stack_table[MAL_MERGE_STACK_ENTRIES];
    std::vector<MalBlock *> heap_table;
    MalBlock **table = stack_table;
    if (n > MAL_MERGE_STACK_ENTRIES) {
        heap_table.resize(n);
        table = heap_table.data();
    }
    size_t i = 0;
    for (MalBlock *b = g->free; b; b = b->next) table[i++] = b;
    sort_by_address(table, n);
    rebuild_merged(g, table, n);
    mal_fit_rebuild(g);
}

MAL_INTERNAL MalBlock *mal_checked_block(void *p, const char *file, int line) {
    MalBlock *b = mal_block_of(p);
    // Alignment and range are checked before the tag is read, so a pointer from outside the heap
    // ends in the report, not in a crash.
    bool readable = (reinterpret_cast<uintptr_t>(p) & 7) == 0 && mal_sys_contains(b, MAL_BLOCK_HEADER);
    mal_group *g = readable ? mal_lookup(mal_tag_id(b->tag)) : nullptr;
    // The neighbours are read only when they lie in the heap, so a damaged list is reported, not followed.
    bool ok = g && !(b->size & MAL_FREE_MARK) &&
              (b->prev ? mal_sys_contains(b->prev, MAL_BLOCK_HEADER) && b->prev->next == b : g->used == b) &&
              (!b->next || (mal_sys_contains(b->next, MAL_BLOCK_HEADER) && b->next->prev == b));
    if (!ok) {
        char text[128];
        snprintf(text, sizeof text, "bad memory %p id %ld in free.\n", p,
                 readable ? static_cast<long>(mal_tag_id(b->tag)) : 0L);
        mal_memory_error(file, line, text);
    }
    return b;
}

extern "C" MAL_INTERNAL void *mal_allocater_c(int colour, long len, int flags, MalId id, mal_group *group) {
    // The colour travels through mal_state, and mal_allocater sets it back to 0 when done, so it
    // applies to one allocation.
    mal_state.next_colour = colour & 0xF;
    return mal_allocater(len, flags, id, group);
}

extern "C" MAL_INTERNAL void *mal_allocater(long len, int flags, MalId id, mal_group *group) {
    mal_group *g = mal_choose_group(flags, id, group);
    void *p = nullptr;
    // A freeable request of 0 bytes still gets a block with its own pointer; a non-freeable one
    // needs a positive length. Otherwise the result is null.
    if (g && ((flags & MAL_FREEABLE) ? len >= 0 : len > 0)) {
        size_t n = static_cast<size_t>(len);
        if (flags & MAL_FREEABLE) {
            p = allocate_freeable(g, n);
        } else {
            size_t need = mal_round8(n);
            p = mal_take_from_tail(g, need);
            mal_book(g, mal_state.next_colour, need, false);
        }
        // Opens exactly the n requested bytes, so padding added by rounding stays poisoned and a
        // small overrun is caught under AddressSanitizer.
        mal_unpoison(p, n);
        if (flags & MAL_ZERO) memset(p, 0, n);
    }
    AL_CHECK((reinterpret_cast<uintptr_t>(p) & 7) == 0);  // data pointers are 8-aligned
    mal_state.next_colour = 0;
    return p;
}

extern "C" MAL_INTERNAL void mal_free(void *p) {
    if (!p) return;
    MalBlock *b = mal_checked_block(p, __FILE__, __LINE__);
    mal_group *g = mal_lookup(mal_tag_id(b->tag));
    size_t size = block_size(b);
    unlink_from(g->used, b);
    MalColour &c = g->stats->colours[b->tag & 0xF];
    c.bytes -= size;
    --c.live_count;
    g->in_use = 0;
    mal_poison(b, size);
    char *bp = reinterpret_cast<char *>(b);
    // A block that touches the tail is given back to it and does not reach the free list.
    if (g->tail && bp + size == g->tail) {
        g->tail = bp;
        g->tail_len += size;
        MalChunk *newest = g->chunks;
        // When the newest chunk is now empty, it goes to the global list if it has at least
        // block_size bytes; a smaller one stays as the tail.
        if (g->tail == mal_chunk_data(newest) && g->tail_len + MAL_CHUNK_HEADER >= g->block_size) {
            // Unhooked before the release, because mal_chunk_release reuses the link field.
            g->chunks = newest->link;
            g->tail = nullptr;
            g->tail_len = 0;
            mal_chunk_release(newest);
        }
        return;
    }
    mal_free_list_put(g, b);
}

extern "C" MAL_INTERNAL void *mal_realloc(void *p, long len) {
    if (!p) return mal_allocater(len, MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO, 0);
    if (len < 0) return nullptr;
    MalBlock *b = mal_checked_block(p, __FILE__, __LINE__);
    mal_group *g = mal_lookup(mal_tag_id(b->tag));
    size_t n = static_cast<size_t>(len);
    size_t want = mal_round8(n) + MAL_BLOCK_HEADER;
    size_t have = block_size(b);
    int colour = static_cast<int>(b->tag & 0xF);
    if (want > have) {
        mal_state.next_colour = colour;
        // The new block keeps group and colour, and MAL_ZERO clears the bytes beyond the old data.
        void *q = mal_allocater(len, MAL_GROUP | MAL_FREEABLE | MAL_ZERO, 0, g);
        size_t old_data = have - MAL_BLOCK_HEADER;
        // AddressSanitizer checks memcpy even when it is called from here, so the whole old data
        // area has to be opened first.
        mal_unpoison(p, old_data);
        copy_bytes(q, p, old_data);
        ++g->stats->colours[colour].realloc_count;
        mal_free(p);
        return q;
    }
    // Everything is closed first and n bytes are opened at the end, so bytes cut off by a shorter
    // length become unaddressable.
    mal_poison(p, have - MAL_BLOCK_HEADER);
    // Shrinking from 200 to 160 gives 40 bytes back; shrinking to 168 would leave 32, so the block
    // keeps its full size.
    if (have - want > SPLIT_SLACK) {
        b->size = want;
        g->stats->colours[colour].bytes -= have - want;
        g->in_use = 0;
        mal_free_list_put(g, make_free_block(reinterpret_cast<char *>(b) + want, have - want, g->id, colour));
    }
    mal_unpoison(p, n);
    return p;
}
