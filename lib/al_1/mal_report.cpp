// The memory report (m_help_ex) and the names of the statistics colours.
#include "al_1/mal_report.h"

#include <malloc.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "al_1/mal_log.h"
#include "al_1/mal_state.h"

namespace {

// A snapshot of the allocator's memory is written to the log as text. m_help_ex formats the event,
// opens the log and runs write_report, which prints heap totals, then the details of the base
// group and of the groups chained from the default one, and finally the gaps between chunks if
// chunks were asked for. Figures from the previous report are kept in each group's statistics and
// in file-level variables, so that a report can show changes; producing one therefore alters
// state.
constexpr const char *NUMBERED[MAL_COLOURS] = {
    "color 0", "color 1", "color 2",  "color 3",  "color 4",  "color 5",  "color 6",  "color 7",
    "color 8", "color 9", "color 10", "color 11", "color 12", "color 13", "color 14", "color 15",
};
constexpr const char *BASE_NAMES[6] = {"general",       "client dictionary", "init proc symbols",
                                       "memory groups", "datecurr info",     "compnr mapping"};
constexpr const char *DEFAULT_NAMES[6] = {
    "general", "dbc cursors", "memory coloring", "new/delete checking", "ipc_dir combo buffer", "compnr mapping"};

// The colour is masked to 0..15 first, which keeps both table lookups in range: 2 takes the third
// name, 7 gives "color 7", and 18 is treated as 2.
const char *named_colour(const char *const (&names)[6], int colour) {
    colour &= 0xF;
    return colour < 6 ? names[colour] : NUMBERED[colour];
}

// Heap growth is shown against the first report of the process.
size_t first_report_bytes;
bool reported_before;
// Gap total of the previous gap analysis; zero before the first, which therefore shows its whole
// total as increase.
size_t previous_gap_total;

// Rounds down, so anything below 1024 bytes prints as 0.
unsigned long kb(size_t n) { return static_cast<unsigned long>(n / 1024); }
unsigned long ul(size_t n) { return static_cast<unsigned long>(n); }
// The %p conversion expects a plain void pointer.
void *vp(const void *p) { return const_cast<void *>(p); }

struct GroupFigures {
    size_t total = 0, free = 0, in_use = 0;
};

// Bit 0 of size marks a free block and must be masked off: a stored 65 means a free block of 64
// bytes.
MAL_INTERNAL size_t block_bytes(const MalBlock *b) { return b->size & ~MAL_FREE_MARK; }

// Works from the chunks, the tail and the running free-list total, and leaves the group's cached
// in_use alone. Whatever is neither tail nor free list counts as in use, headers included.
MAL_INTERNAL GroupFigures figures_of(const mal_group *g) {
    GroupFigures f;
    for (const MalChunk *c = g->chunks; c; c = c->link) f.total += c->size;
    f.free = g->free_list_bytes + g->tail_len;
    f.in_use = f.total - f.free;
    return f;
}

// The format must take a pointer, an int count and an unsigned long of kilobytes, in that order.
MAL_INTERNAL void list_summary(FILE *log, const char *format, const MalBlock *head) {
    size_t count = 0, bytes = 0;
    for (const MalBlock *b = head; b; b = b->next) {
        ++count;
        bytes += block_bytes(b);
    }
    mal_log_write(log, format, vp(head), static_cast<int>(count), kb(bytes));
}

// The heading must take the group's id and description. The printed range covers the whole block,
// while the data address lies past its header.
MAL_INTERNAL void block_lines(FILE *log, const char *heading, const mal_group *g, const MalBlock *head) {
    mal_log_write(log, heading, g->id, g->description);
    for (const MalBlock *b = head; b; b = b->next) {
        const char *start = reinterpret_cast<const char *>(b);
        mal_log_write(log, "     (0x%08p-0x%08p:%8lu) data 0x%08p next 0x%08p prev 0x%08p color %2d\n", vp(start),
                      vp(start + block_bytes(b)), ul(block_bytes(b)), vp(start + MAL_BLOCK_HEADER), vp(b->next),
                      vp(b->prev), static_cast<int>(b->tag & 0xF));
    }
}

MAL_INTERNAL void colour_details(FILE *log, mal_group *g) {
    mal_log_write(log, "  Color Details for id %d (%s)\n", g->id, g->description);
    mal_log_write(log, "   %-20.20s : %-28.28s [%-6.6s/%-6.6s] : %-18.18s [realloc]\n", "", "allocated memory",
                  "n-free", "w-free", "peak usage");
    mal_log_write(log, "   %s\n", std::string(96, '-').c_str());
    for (int i = 0; i < MAL_COLOURS; ++i) {
        const MalColour &c = g->stats->colours[i];
        // A colour with no non-freeable allocations and no live blocks is left out, even if it
        // once had a peak.
        if (!c.nonfree_count && !c.live_count) continue;
        // The first figure in parentheses is the booked bytes without the headers of live blocks.
        // With 32-byte headers, 1000 bytes in 3 live blocks show as 904.
        mal_log_write(log, "   %-20.20s | %5luK (%9lu/%9lu) [%6ld/%6ld] | %5luK (%9lu) [%6ld]\n",
                      m_color_get_color(g, i), kb(c.bytes), ul(c.bytes), ul(c.bytes - MAL_BLOCK_HEADER * c.live_count),
                      static_cast<long>(c.nonfree_count), static_cast<long>(c.live_count), kb(c.peak), ul(c.peak),
                      static_cast<long>(c.realloc_count));
    }
}

MAL_INTERNAL void group_details(FILE *log, int flags, mal_group *g) {
    GroupFigures f = figures_of(g);
    // The figures are also stored in the group record.
    g->total = f.total;
    g->free_bytes = f.free;
    MalStats &s = *g->stats;
    mal_log_write(log,
                  "Details of group:%4d [%-43s] Blocksize:%9lu : curr:%9lu  tot:%9lu free:%9lu prev:%9lu  tot:%9lu "
                  "free:%9lu\n",
                  g->id, g->description, ul(g->block_size), ul(f.in_use), ul(f.total), ul(f.free), ul(s.prev_in_use),
                  ul(s.prev_total), ul(s.prev_free));
    if (flags & MAL_REPORT_USED) list_summary(log, "  used_list (0x%08p:%8d:%8luK) ", g->used);
    if (flags & MAL_REPORT_FREE) {
        size_t count = 0;
        // The count comes from walking the list, but the size printed with it is the running total
        // free_list_bytes.
        for (const MalBlock *b = g->free; b; b = b->next) ++count;
        mal_log_write(log, "free_list (0x%08p:%8lu:%8luK) free_base (0x%08p:%d:%luK)", vp(g->free), ul(count),
                      kb(g->free_list_bytes), vp(g->tail), static_cast<int>(g->tail_len), kb(g->tail_len));
    }
    // The two list summaries end without a newline so that they share one line; this ends it.
    if (flags & (MAL_REPORT_USED | MAL_REPORT_FREE)) mal_log_write(log, "\n");
    if (flags & MAL_REPORT_CHUNKS) {
        mal_log_write(log, " Block info for group %4d (%-20s)\n", g->id, g->description);
        size_t sum = 0;
        for (const MalChunk *c = g->chunks; c; c = c->link) {
            sum += c->size;
            const char *start = reinterpret_cast<const char *>(c);
            mal_log_write(log, "   (0x%08p-0x%08p:%6luK) next (0x%08p) sum %6luK tot %6luK\n", vp(start),
                          vp(start + c->size), kb(c->size), vp(c->link), kb(sum), kb(f.total));
        }
    }
    colour_details(log, g);
    if (flags & MAL_REPORT_USED) block_lines(log, " Used memory for group %4d (%-20s)\n", g, g->used);
    if (flags & MAL_REPORT_FREE) block_lines(log, " Free memory for group %4d (%-20s)\n", g, g->free);
    mal_log_write(log, "\n");
    // Overwritten only after the old values were printed above, so that the next report can show
    // these as its previous figures.
    s.prev_in_use = f.in_use;
    s.prev_total = f.total;
    s.prev_free = f.free;
}

// One chunk as an address range, with end one past its last byte. The text in what is borrowed,
// not copied, so the extents must not outlive the group descriptions.
struct Extent {
    const char *start;
    const char *end;
    MalId id;
    const char *what;
};

// Gathers the global free chunks and the chunks of the given groups, sorts them by address and
// reports address ranges that none of them covers. A chunk ending at 0x2000 followed by one
// starting at 0x3000 gives a gap of 4K.
MAL_INTERNAL void gap_analysis(FILE *log, const std::vector<mal_group *> &groups) {
    std::vector<Extent> extents;
    for (const MalChunk *c = mal_state.free_chunks; c; c = c->link) {
        const char *s = reinterpret_cast<const char *>(c);
        extents.push_back({s, s + c->size, 0, "Free Block"});
    }
    for (const mal_group *g : groups) {
        for (const MalChunk *c = g->chunks; c; c = c->link) {
            const char *s = reinterpret_cast<const char *>(c);
            extents.push_back({s, s + c->size, g->id, g->description});
        }
    }
    std::sort(extents.begin(), extents.end(), [](const Extent &a, const Extent &b) { return a.start < b.start; });
    mal_log_write(log, "Gap analysis: Sorted Memory Blocks by address\n");
    size_t total = 0;
    int gaps = 0;
    const char *last_end = nullptr;
    for (const Extent &p : extents) {
        // The first extent has no predecessor, so memory below it is not counted as a gap.
        if (last_end && p.start != last_end) {
            mal_log_write(log, "   >>>GAP of %8luK:\n", kb(static_cast<size_t>(p.start - last_end)));
            total += static_cast<size_t>(p.start - last_end);
            ++gaps;
        }
        mal_log_write(log, "     (0x%08p-0x%08p) %8luK id %3d %s\n", vp(p.start), vp(p.end),
                      kb(static_cast<size_t>(p.end - p.start)), p.id, p.what);
        last_end = p.end;
    }
    const char *brk = mal_sys_break();
    // Also measures from the last chunk to the system break, provided that chunk's last byte is in
    // memory mal_sys_contains accepts. One is subtracted because last_end is already past the
    // chunk.
    if (last_end && brk && brk >= last_end && mal_sys_contains(last_end - 1, 1)) {
        size_t tail_gap = static_cast<size_t>(brk - last_end);
        mal_log_write(log, "   >>>GAP of %8luK (at end of block list)\n", kb(tail_gap));
        // A zero gap at the end is printed but not counted.
        if (tail_gap) {
            total += tail_gap;
            ++gaps;
        }
    }
    // The totals are unsigned, so a shrinking total is shown as an increase of 0 instead of
    // wrapping round.
    size_t increase = total > previous_gap_total ? total - previous_gap_total : 0;
    mal_log_write(log, "   >>>GAP Total: %8luK increase %8luK nr of gaps: %8d\n", kb(total), kb(increase), gaps);
    previous_gap_total = total;
}

MAL_INTERNAL void write_report(FILE *log, int flags, const char *file, int line, const char *event) {
    // Must come before the first line is written: the baseline is subtracted there, so the first
    // report shows a growth of 0K.
    if (!reported_before) {
        reported_before = true;
        first_report_bytes = mal_state.sys_bytes;
    }
    mal_log_write(log, "*** m_help called from '%s' with flags 0%3.3o, sbrk mem %7dK (curr sbrk %p sbrk_first %p) \n",
                  mal_progname(), flags, static_cast<int>(kb(mal_state.sys_bytes - first_report_bytes)),
                  vp(mal_sys_break()), vp(mal_sys_first()));
    mal_log_write(log, "*** m_help start: %-30s:%-5d Event: %s\n", file ? file : "", line, event);
#ifndef _WIN32  // the C library keeps no such figures on Windows
    struct mallinfo2 mi = mallinfo2();
    mal_log_write(log, "Native mallinfo \n");
    mal_log_write(log, "  arena:               %7dK\n", static_cast<int>(kb(mi.arena)));
    mal_log_write(log, "  ordinary blocks use  %7dK   small blocks use  %7dK   holding blocks use     %7d\n",
                  static_cast<int>(kb(mi.uordblks)), static_cast<int>(kb(mi.usmblks)), static_cast<int>(mi.hblkhd));
    mal_log_write(log, "  ordinary blocks free %7dK   small blocks free %7dK\n", static_cast<int>(kb(mi.fordblks)),
                  static_cast<int>(kb(mi.fsmblks)));
#endif
    // The figure labelled total is the peak obtained from the system, and current is what is held
    // now.
    if (flags & MAL_REPORT_TOTALS)
        mal_log_write(log, "total %9lu current %9lu free %9lu sbrk(0) 0x%p (%3luK)\n", ul(mal_state.sys_peak),
                      ul(mal_state.sys_bytes), ul(mal_state.free_chunk_bytes), vp(mal_sys_break()),
                      kb(mal_state.sys_bytes));
    if (flags & MAL_REPORT_CHUNKS) {
        mal_log_write(log, "Global free blocks:\n");
        size_t sum = 0;
        for (const MalChunk *c = mal_state.free_chunks; c; c = c->link) {
            sum += c->size;
            const char *s = reinterpret_cast<const char *>(c);
            mal_log_write(log, "     (0x%p-0x%p:%3luK) next (0x%p) sum %3luK\n", vp(s), vp(s + c->size), kb(c->size),
                          vp(c->link), kb(sum));
        }
    }
    // The base group is not on the list that starts at the default group, so it is added by hand.
    std::vector<mal_group *> groups{&mal_state.base};
    for (mal_group *g = &mal_state.deflt; g; g = g->next) groups.push_back(g);
    for (mal_group *g : groups) group_details(log, flags, g);
    if (flags & MAL_REPORT_CHUNKS) gap_analysis(log, groups);
    mal_log_write(log, "*** m_help end:   %-30s:%-5d Event %s\n", file ? file : "", line, event);
    mal_log_write(log, "\n\n");
}

}  // namespace

extern "C" const char *m_color_group_0_without_free_cb(int colour) { return named_colour(BASE_NAMES, colour); }

extern "C" const char *m_color_group_0_with_free_cb(int colour) { return named_colour(DEFAULT_NAMES, colour); }

// A group's callback receives the colour already masked to 0..15. Without a group or a callback,
// colour 0 is "general" and the others get their numbered names.
extern "C" const char *m_color_get_color(mal_group *group, int colour) {
    if (group && group->color_name) return group->color_name(colour & 0xF);
    return (colour & 0xF) == 0 ? "general" : NUMBERED[colour & 0xF];
}

extern "C" void m_help_ex(int flags, const char *file, int line, const char *format, ...) {
    // The report reads the statistics of both static groups through pointers that mal_init sets.
    mal_init();
    char event[1024] = "";
    // Without a format the event stays empty; a longer text is cut to 1023 characters.
    if (format) {
        va_list args;
        va_start(args, format);
        vsnprintf(event, sizeof event, format, args);
        va_end(args);
    }
    // If the log cannot be opened the report still runs, and its lines reach the hooks.
    FILE *log = mal_log_open();
    write_report(log, flags, file, line, event);
    mal_log_close(log);
}

extern "C" void overleap_m_help(const char *file, int line, int flags) {
    // Note the different argument order: flags come last here but first in m_help_ex.
    m_help_ex(flags, file, line, "called from overleap_m_help");
}
