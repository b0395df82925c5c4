// Size classes beside each group's free list: per size a list of that size's free blocks in
// list order, a bitmap of the sizes present and a position key per block, so the close fit is
// the earliest of at most three class heads and the smallest fit the first class above.
#include "al_1/mal_fit_index.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <cerrno>

#include "al_1/mal_state.h"

namespace {

// Kept in the data of an indexed free block.
struct FitLink {
    MalBlock *next;
    MalBlock *prev;
    int64_t key;  // position on the free list: smaller is nearer the head
};

MalFitIndex *spare_indexes;  // classes of released groups, for the next group

MAL_INTERNAL size_t size_of(const MalBlock *b) { return b->size & ~MAL_FREE_MARK; }
MAL_INTERNAL FitLink &link_of(MalBlock *b) { return *static_cast<FitLink *>(mal_data_of(b)); }
MAL_INTERNAL bool indexed(size_t size) { return size >= MAL_FIT_INDEXED_MIN; }
MAL_INTERNAL bool is_large(size_t size) { return size > MAL_FIT_CLASS_MAX; }

MAL_INTERNAL MalBlock *&head_for(MalFitIndex *x, size_t size) { return is_large(size) ? x->large : x->heads[size / 8]; }

MAL_INTERNAL void mark(MalFitIndex *x, size_t size, bool present) {
    if (is_large(size)) return;
    size_t c = size / 8;
    uint64_t bit = uint64_t{1} << (c % 64);
    if (present)
        x->nonempty[c / 64] |= bit;
    else
        x->nonempty[c / 64] &= ~bit;
}

MAL_INTERNAL void reset(MalFitIndex *x) {
    for (MalBlock *&h : x->heads) h = nullptr;
    for (uint64_t &w : x->nonempty) w = 0;
    x->large = nullptr;
    x->head_key = 0;
}

MAL_INTERNAL MalFitIndex *index_of(mal_group *g) {
    if (g->fit_index) return g->fit_index;
    MalFitIndex *x = spare_indexes;
    if (x) {
        spare_indexes = x->next_spare;
    } else {
#ifdef _WIN32
        void *p = VirtualAlloc(nullptr, sizeof(MalFitIndex), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (p == nullptr) mal_no_memory(ENOMEM, sizeof(MalFitIndex), false, p);
#else
        void *p = mmap(nullptr, sizeof(MalFitIndex), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) mal_no_memory(errno, sizeof(MalFitIndex), false, p);
#endif
        x = static_cast<MalFitIndex *>(p);
    }
    reset(x);
    g->fit_index = x;
    return x;
}

// b becomes the first of its class: it is nearer the list's head than every other.
MAL_INTERNAL void link_first(MalFitIndex *x, MalBlock *b, int64_t key) {
    size_t size = size_of(b);
    MalBlock *&head = head_for(x, size);
    FitLink &l = link_of(b);
    l.key = key;
    l.prev = nullptr;
    l.next = head;
    if (head) link_of(head).prev = b;
    head = b;
    if (!is_large(size)) x->head_keys[size / 8] = key;
    mark(x, size, true);
}

MAL_INTERNAL void unlink_sized(MalFitIndex *x, MalBlock *b, size_t size) {
    FitLink &l = link_of(b);
    if (l.prev) {
        link_of(l.prev).next = l.next;
    } else {
        MalBlock *&head = head_for(x, size);
        head = l.next;
        if (!head)
            mark(x, size, false);
        else if (!is_large(size))
            x->head_keys[size / 8] = link_of(head).key;
    }
    if (l.next) link_of(l.next).prev = l.prev;
}

// First class at or above size / 8 with a block, or null.
MAL_INTERNAL MalBlock *first_class_from(MalFitIndex *x, size_t size) {
    size_t c = size / 8;
    if (c >= MAL_FIT_CLASSES) return nullptr;
    size_t w = c / 64;
    uint64_t bits = x->nonempty[w] & (~uint64_t{0} << (c % 64));
    while (!bits) {
        if (++w == MAL_FIT_WORDS) return nullptr;
        bits = x->nonempty[w];
    }
    return x->heads[w * 64 + static_cast<size_t>(__builtin_ctzll(bits))];
}

// The walk of the whole list, for requests smaller than the indexed blocks.
MAL_INTERNAL MalBlock *walk_list(mal_group *g, size_t size, size_t close_fit, bool &close) {
    MalBlock *best = nullptr;
    for (MalBlock *b = g->free; b; b = b->next) {
        size_t s = size_of(b);
        if (s < size || (best && s >= size_of(best))) continue;
        best = b;
        if (s - size <= close_fit) {
            close = true;
            break;
        }
    }
    return best;
}

}  // namespace

MAL_INTERNAL void mal_fit_push_head(mal_group *g, MalBlock *b) {
    if (!indexed(size_of(b))) return;
    MalFitIndex *x = index_of(g);
    link_first(x, b, --x->head_key);
}

MAL_INTERNAL void mal_fit_remove(mal_group *g, MalBlock *b) {
    if (indexed(size_of(b))) unlink_sized(g->fit_index, b, size_of(b));
}

MAL_INTERNAL void mal_fit_relink_head(mal_group *g, MalBlock *b, size_t old_size) {
    if (!indexed(size_of(b))) return;
    MalFitIndex *x = index_of(g);
    int64_t key = --x->head_key;
    if (indexed(old_size)) {
        key = link_of(b).key;
        unlink_sized(x, b, old_size);
    }
    link_first(x, b, key);
}

MAL_INTERNAL void mal_fit_rebuild(mal_group *g) {
    if (!g->free) {
        mal_fit_clear(g);
        return;
    }
    MalFitIndex *x = index_of(g);
    reset(x);
    MalBlock *tails[MAL_FIT_CLASSES + 1] = {};  // the last entry is the large list's
    int64_t key = 0;
    for (MalBlock *b = g->free; b; b = b->next, ++key) {
        size_t size = size_of(b);
        if (!indexed(size)) continue;
        MalBlock *&tail = tails[is_large(size) ? MAL_FIT_CLASSES : size / 8];
        FitLink &l = link_of(b);
        l.key = key;
        l.next = nullptr;
        l.prev = tail;
        if (tail) {
            link_of(tail).next = b;
        } else {
            head_for(x, size) = b;
            if (!is_large(size)) x->head_keys[size / 8] = key;
        }
        tail = b;
        mark(x, size, true);
    }
}

MAL_INTERNAL void mal_fit_clear(mal_group *g) {
    if (g->fit_index) reset(g->fit_index);
}

MAL_INTERNAL void mal_fit_release(mal_group *g) {
    MalFitIndex *x = g->fit_index;
    if (!x) return;
    x->next_spare = spare_indexes;
    spare_indexes = x;
    g->fit_index = nullptr;
}

MAL_INTERNAL MalBlock *mal_fit_find(mal_group *g, size_t size, size_t close_fit, bool &close) {
    close = false;
    if (!indexed(size)) return walk_list(g, size, close_fit, close);
    MalFitIndex *x = g->fit_index;
    if (!x) return nullptr;
    MalBlock *best = nullptr;
    int64_t best_key = 0;
    auto consider = [&](MalBlock *b, int64_t key) {
        if (b && (!best || key < best_key)) {
            best = b;
            best_key = key;
        }
    };
    size_t top = size + close_fit;
    for (size_t s = size; s <= top && !is_large(s); s += 8) consider(x->heads[s / 8], x->head_keys[s / 8]);
    if (is_large(top)) {
        for (MalBlock *b = x->large; b; b = link_of(b).next) {
            size_t s = size_of(b);
            if (s >= size && s <= top) {
                consider(b, link_of(b).key);
                break;
            }
        }
    }
    if (best) {
        close = true;
        return best;
    }
    if ((best = first_class_from(x, size))) return best;
    for (MalBlock *b = x->large; b; b = link_of(b).next) {
        size_t s = size_of(b);
        if (s >= size && (!best || s < size_of(best))) best = b;
    }
    return best;
}
