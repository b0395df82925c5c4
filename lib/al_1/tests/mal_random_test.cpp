// A long random mix of allocations, frees, resizes, resets and releases over several groups,
// checking after every step that live data is intact and the group lists stay consistent.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "al_1/mal.h"
#include "al_1/mal_state.h"

namespace {

// Runs 20000 random steps over four reserved groups and the default group, id 0, and compares the
// allocator with a model kept beside it. The model records each live block's group, length, fill
// byte and freeability under its address, and keeps a second copy of saved strings. A step draws
// an action and a group or a live block, and applies it to both sides. Blocks are filled with one
// byte value, so a stray write shows up. Every 500 steps and at the end check_group walks the
// lists and the remaining data is compared.
struct Live {
    MalId id;
    size_t len;
    unsigned char fill;
    bool freeable;
};

// The size word also carries the free mark, which must be masked out before the value is used as a
// length.
MAL_INTERNAL size_t listed_size(const MalBlock *b) { return b->size & ~MAL_FREE_MARK; }
MAL_INTERNAL const MalBlock *next_of(const MalBlock *b) { return b->next; }
MAL_INTERNAL const MalBlock *prev_of(const MalBlock *b) { return b->prev; }
MAL_INTERNAL bool marked_free(const MalBlock *b) { return (b->size & MAL_FREE_MARK) != 0; }
MAL_INTERNAL size_t chunk_bytes(const MalChunk *c) { return c->size; }
MAL_INTERNAL const MalChunk *older(const MalChunk *c) { return c->link; }

// Every used and free block, and the tail, lie in the group's chunks without overlapping.
void check_group(const mal_group *g) {
    // Maps the start of a range to its end, which is exclusive. The ranges are ordered by address,
    // so a new one needs comparing with its two neighbours only.
    std::map<const char *, const char *> ranges;
    auto add = [&](const char *start, size_t size, const char *what) {
        ASSERT_EQ(reinterpret_cast<uintptr_t>(start) & 7, 0u) << what;
        // The first range at or beyond start. The new range must end by its start, and the range
        // before must end by the new start. With 64 to 96 present, a block at 96 passes since
        // touching is allowed, but one at 88 fails.
        auto next = ranges.lower_bound(start);
        if (next != ranges.end()) {
            ASSERT_LE(start + size, next->first) << what << " overlaps";
        }
        if (next != ranges.begin()) {
            ASSERT_LE(std::prev(next)->second, start) << what << " overlaps";
        }
        ranges[start] = start + size;
    };
    size_t free_bytes = 0;
    // prev trails one block behind, so each back link is compared with the block just visited, and
    // the first block must have none.
    for (const MalBlock *b = g->free, *prev = nullptr; b; prev = b, b = next_of(b)) {
        ASSERT_TRUE(marked_free(b));
        ASSERT_EQ(prev_of(b), prev);
        free_bytes += listed_size(b);
        add(reinterpret_cast<const char *>(b), listed_size(b), "free block");
    }
    // The group keeps this total beside the list. It counts whole blocks with their headers, so it
    // must equal the sum of the sizes walked.
    ASSERT_EQ(free_bytes, g->free_list_bytes);
    for (const MalBlock *b = g->used, *prev = nullptr; b; prev = b, b = next_of(b)) {
        ASSERT_FALSE(marked_free(b));
        ASSERT_EQ(prev_of(b), prev);
        add(reinterpret_cast<const char *>(b), listed_size(b), "used block");
    }
    if (g->tail) add(g->tail, g->tail_len, "tail");
    std::vector<std::pair<const char *, const char *>> chunks;
    for (const MalChunk *c = g->chunks; c; c = older(c)) {
        const char *s = reinterpret_cast<const char *>(c);
        // The size of a chunk includes its header, so the usable range starts behind the header
        // and ends at the chunk's address plus its size.
        chunks.push_back({s + MAL_CHUNK_HEADER, s + chunk_bytes(c)});
    }
    if (g->tail) {
        ASSERT_FALSE(chunks.empty());
        ASSERT_EQ(g->tail + g->tail_len, chunks.front().second) << "the tail ends its newest chunk";
    }
    for (const auto &[start, end] : ranges) {
        bool inside = false;
        // A block must lie within a single chunk; one that spans two neighbouring chunks fails
        // even if they touch.
        for (const auto &[cs, ce] : chunks) inside |= start >= cs && end <= ce;
        ASSERT_TRUE(inside) << "a block outside the group's chunks";
    }
}

TEST(MalRandom, MixedWorkKeepsDataAndListsIntact) {
    // The fixed seed repeats the same draws, so a failing step can be reached again.
    std::mt19937 rng(20261221);
    std::vector<MalId> ids;
    // Asks for 1024, 4096, 7168 and 10240 bytes, so that the groups differ in how soon they need
    // another chunk.
    for (int i = 0; i < 4; ++i) ids.push_back(mal_reserve_id(0, 1024 * (1 + i * 3), nullptr, "random %d", i));
    ids.push_back(0);
    std::map<unsigned char *, Live> live;
    std::vector<std::pair<char *, std::string>> strings;  // copies in the groups' string areas
    auto verify = [&](unsigned char *p, const Live &l) {
        for (size_t i = 0; i < l.len; ++i) ASSERT_EQ(p[i], l.fill) << "data of a live block changed";
    };
    // Entries stay behind when a group is forgotten; a later copy at the same address overwrites
    // its entry.
    std::map<char *, MalId> string_ids;
    auto forget_group = [&](MalId id) {
        // erase returns the following entry, which keeps the iterator valid while blocks are
        // removed.
        for (auto it = live.begin(); it != live.end();) it = it->second.id == id ? live.erase(it) : std::next(it);
        std::erase_if(strings, [&](const auto &s) { return string_ids[s.first] == id; });
    };
    for (int step = 0; step < 20000; ++step) {
        int action = static_cast<int>(rng() % 100);
        MalId id = ids[rng() % ids.size()];
        if (action < 8 && id != 0) {
            std::string text(rng() % 400, static_cast<char>('a' + rng() % 26));
            char *copy = mal_strsave(text.c_str(), MAL_ID, id);
            ASSERT_EQ(text, copy);
            if (!text.empty()) {
                strings.push_back({copy, text});
                string_ids[copy] = id;
            }
        } else if (action < 45 || live.empty()) {
            // Blocks of the default group are always freeable, because that group is neither reset
            // nor released here and its blocks go back one by one. Elsewhere about a third are
            // not.
            bool freeable = id == 0 || rng() % 3 != 0;
            // One request in eight may reach 4999 bytes, more than the sizes given to the first
            // two groups.
            size_t len = rng() % 8 == 0 ? rng() % 5000 : rng() % 300;
            int flags = (id == 0 ? MAL_DEFAULT : MAL_ID) | (freeable ? MAL_FREEABLE : 0);
            auto *p = static_cast<unsigned char *>(mal_allocater(static_cast<long>(len), flags, id));
            // A length of zero gives null for a block that is not freeable, while a freeable one
            // still gets an address.
            if (!freeable && len == 0) {
                ASSERT_EQ(p, nullptr);
                continue;
            }
            ASSERT_NE(p, nullptr);
            unsigned char fill = static_cast<unsigned char>(rng());
            memset(p, fill, len);
            live[p] = {id, len, fill, freeable};
        } else if (action < 80) {
            auto it = std::next(live.begin(), static_cast<long>(rng() % live.size()));
            verify(it->first, it->second);
            // A block that is not freeable is only verified; it lives until its group is reset or
            // released.
            if (it->second.freeable) {
                mal_free(it->first);
                live.erase(it);
            }
        } else if (action < 97) {
            auto it = std::next(live.begin(), static_cast<long>(rng() % live.size()));
            if (!it->second.freeable) continue;
            Live l = it->second;
            size_t len = rng() % 600;
            auto *q = static_cast<unsigned char *>(mal_realloc(it->first, static_cast<long>(len)));
            ASSERT_NE(q, nullptr);
            // The entry goes even if the block did not move, since it is entered again under q
            // with its new length.
            live.erase(it);
            // The bytes common to both lengths must survive: from 500 to 200 that is 200, from 200
            // to 500 also 200. The fill that follows covers the new length, so later checks
            // include the added bytes.
            for (size_t i = 0; i < std::min(len, l.len); ++i) ASSERT_EQ(q[i], l.fill) << "realloc lost data";
            memset(q, l.fill, len);
            l.len = len;
            live[q] = l;
        } else if (id != 0) {
            // The reset or release below ends the life of the group's blocks and strings, so the
            // model must drop them before anything reads them again.
            forget_group(id);
            if (action < 99) {
                ASSERT_EQ(mal_reset_id(id), 0);
            } else {
                ASSERT_EQ(mal_free_id(id), 0);
                MalId again = mal_reserve_id(0, 2048, nullptr, "again");
                // A released id may not be used again, so the new group takes its place in the
                // list of ids.
                std::replace(ids.begin(), ids.end(), id, again);
            }
        }
        if (step % 500 == 0) {
            for (MalId g : ids) check_group(mal_lookup(g));
            for (const auto &[p, l] : live) verify(p, l);
            for (const auto &[copy, text] : strings) ASSERT_EQ(text, copy) << "a saved string changed";
        }
    }
    for (MalId g : ids) check_group(mal_lookup(g));
    for (const auto &[p, l] : live) verify(p, l);
    // The default group is not released below, so its blocks are freed singly; the others go with
    // their groups.
    for (auto &[p, l] : live)
        if (l.id == 0) mal_free(p);
    for (MalId g : ids)
        if (g) mal_free_id(g);
}

}  // namespace
