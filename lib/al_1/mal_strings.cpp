// Copies of strings and byte ranges: packed into a group's string area, or as freeable blocks.
#include <cstring>

#include "al_1/mal_state.h"

namespace {

// Copies strings and raw bytes into memory of a chosen group. A string copy resolves its group
// first, then takes either a block of its own or the next bytes of the group's string area. The
// colour variants leave a colour in the shared mal_state.next_colour, and the plain variants they
// call reset it, so it covers a single copy. This array is the shared result when no string is
// copied, and it belongs to no group.
char empty_string[1] = "";

// Group choice of the string copies: the id wins over the default group, that over the base.
mal_group *string_group(int flags, MalId id) {
    if (flags & MAL_ID) return id < 0 ? nullptr : mal_lookup(id);
    if (flags & MAL_DEFAULT) return mal_lookup(0);
    if (flags & MAL_BASE) return mal_choose_group(MAL_BASE, 0, nullptr);
    return nullptr;
}

MAL_INTERNAL char *string_area_copy(mal_group *g, const char *s, size_t len) {
    if (g->string_left < len + 1) {
        // The rounding leaves room for the terminator: len 255 gives 256 bytes, len 256 gives 512.
        size_t grant = (len / 256 + 1) * 256;
        int colour = mal_state.next_colour;
        char *mem = static_cast<char *>(mal_allocater_c(colour, static_cast<long>(grant), MAL_GROUP, 0, g));
        mal_poison(mem, grant);
        // A grant that directly follows the unused rest extends it, so the copy may start in old
        // bytes and run into new ones.
        if (g->string_area && mem == g->string_area + g->string_left) {
            g->string_left += grant;
        } else {
            char *aligned = reinterpret_cast<char *>(mal_round8(reinterpret_cast<uintptr_t>(g->string_area)));
            char *end = g->string_area + g->string_left;
            // Aligning can pass the end, so that is ruled out before the unsigned cast. With 40
            // bytes left from offset 3, 35 remain after alignment and a 32-byte block is pushed.
            if (g->string_area && end > aligned && static_cast<size_t>(end - aligned) > 32) {
                MalBlock *b = reinterpret_cast<MalBlock *>(aligned);
                b->tag = mal_make_tag(g->id, 0);
                b->size = static_cast<size_t>(end - aligned) & ~size_t{7};
                mal_free_list_push(g, b);
            }
            g->string_area = mem;
            g->string_left = grant;
        }
    }
    char *copy = g->string_area;
    mal_unpoison(copy, len + 1);
    memcpy(copy, s, len + 1);
    g->string_area += len + 1;
    g->string_left -= len + 1;
    g->in_use = 0;
    return copy;
}

}  // namespace

extern "C" char *mal_strsave_c(int colour, const char *s, int flags, MalId id) {
    mal_state.next_colour = colour & 0xF;
    return mal_strsave(s, flags, id);
}

extern "C" char *mal_strsave(const char *s, int flags, MalId id) {
    if (!s) s = "";
    size_t len = strlen(s);
    mal_group *g = string_group(flags, id);
    char *copy = empty_string;
    bool fresh_empty = (flags & MAL_FREEABLE) && !(flags & MAL_BASE);
    // Without a group even a non-empty s yields the shared empty string, not null.
    if (g && (len > 0 || fresh_empty)) {
        if (flags & MAL_FREEABLE) {
            copy = static_cast<char *>(mal_allocater(static_cast<long>(len + 1), MAL_GROUP | MAL_FREEABLE, 0, g));
            memcpy(copy, s, len + 1);
        } else {
            copy = string_area_copy(g, s, len);
        }
    }
    mal_state.next_colour = 0;
    return copy;
}

extern "C" char *new_char_string(const char *s) { return mal_strsave(s, MAL_DEFAULT | MAL_FREEABLE, 0); }

extern "C" unsigned char *new_uchar_string(const unsigned char *s) {
    return reinterpret_cast<unsigned char *>(
        mal_strsave(reinterpret_cast<const char *>(s), MAL_DEFAULT | MAL_FREEABLE, 0));
}

extern "C" void *mal_memsave_c(int colour, const void *p, long len, int flags, MalId id) {
    mal_state.next_colour = colour & 0xF;
    return mal_memsave(p, len, flags, id);
}

extern "C" void *mal_memsave(const void *p, long len, int flags, MalId id) {
    // Unlike the string copies, null input or a length below 1 yields null.
    void *copy = len >= 1 && p ? mal_allocater(len, flags, id) : nullptr;
    if (copy) memcpy(copy, p, static_cast<size_t>(len));
    mal_state.next_colour = 0;
    return copy;
}
