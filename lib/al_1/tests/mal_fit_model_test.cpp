// The size classes must pick the very block the plain walk of the free list picks: long
// random runs of allocations, frees, resizes, merges and resets, checked at every allocation
// against that walk.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "al_1/mal.h"
#include "al_1/mal_state.h"

namespace {

constexpr size_t CLOSE_FIT = 16;

MAL_INTERNAL size_t listed_size(const MalBlock *b) { return b->size & ~MAL_FREE_MARK; }
MAL_INTERNAL MalBlock *next_of(const MalBlock *b) { return b->next; }

// The walk: the first block within the slack, else the smallest, earliest among equals.
MAL_INTERNAL MalBlock *walk(const mal_group *g, size_t size, bool &close) {
    MalBlock *best = nullptr;
    close = false;
    for (MalBlock *b = g->free; b; b = next_of(b)) {
        size_t s = listed_size(b);
        if (s < size || (best && s >= listed_size(best))) continue;
        best = b;
        if (s - size <= CLOSE_FIT) {
            close = true;
            break;
        }
    }
    return best;
}

MAL_INTERNAL std::set<const void *> free_blocks(const mal_group *g) {
    std::set<const void *> s;
    for (const MalBlock *b = g->free; b; b = next_of(b)) s.insert(b);
    return s;
}

// A merged list runs up in address order and no two of its blocks touch.
MAL_INTERNAL void expect_merged(const mal_group *g) {
    for (const MalBlock *b = g->free; b && next_of(b); b = next_of(b)) {
        const char *end = reinterpret_cast<const char *>(b) + listed_size(b);
        ASSERT_LT(end, reinterpret_cast<const char *>(next_of(b))) << "merged list out of order or not merged";
    }
}

// The block the walk expects for len bytes in g, merging first where the allocator would.
MAL_INTERNAL MalBlock *expected_block(mal_group *g, size_t len) {
    size_t size = mal_round8(len) + MAL_BLOCK_HEADER;
    bool close = false;
    MalBlock *b = walk(g, size, close);
    if (!close && g->free_list_bytes > g->block_size + len && g->free_puts > g->merge_threshold) {
        mal_sort_and_merge(g);
        expect_merged(g);
        b = walk(g, size, close);
    }
    return b;
}

// Mostly small and medium sizes, now and then none, tiny or beyond the exact classes.
size_t random_len(std::mt19937 &rng) {
    switch (rng() % 10) {
        case 0:
            return rng() % 17;
        case 1:
            return 8000 + rng() % 9000;
        case 2:
            return rng() % 2000;
        default:
            return 16 + rng() % 300;
    }
}

struct ChurnRun {
    unsigned seed;
    MalId id;  // 0: the default group
    size_t window;
};

class MalFitModel : public ::testing::TestWithParam<ChurnRun> {};

TEST_P(MalFitModel, TakesTheBlockTheWalkTakes) {
    ChurnRun run = GetParam();
    std::mt19937 rng(run.seed);
    MalId id = run.id ? mal_reserve_id(0, 4096, nullptr, "fit model") : 0;
    int flags = (id ? MAL_ID : MAL_DEFAULT) | MAL_FREEABLE;
    std::vector<void *> live;
    for (int step = 0; step < 30000; ++step) {
        mal_group *g = mal_lookup(id);
        int action = static_cast<int>(rng() % 100);
        if (action < 45 || live.empty()) {
            size_t len = random_len(rng);
            MalBlock *want = expected_block(g, len);
            std::set<const void *> before = free_blocks(g);
            void *p = mal_allocater(static_cast<long>(len), flags, id);
            ASSERT_NE(p, nullptr);
            if (want) {
                ASSERT_EQ(mal_block_of(p), want) << "step " << step << " len " << len;
            } else {
                ASSERT_EQ(before.count(mal_block_of(p)), 0u) << "a free block taken where none fits, step " << step;
            }
            live.push_back(p);
        } else if (action < 85 || live.size() > run.window) {
            size_t i = rng() % live.size();
            mal_free(live[i]);
            live[i] = live.back();
            live.pop_back();
        } else if (action < 97) {
            size_t i = rng() % live.size();
            live[i] = mal_realloc(live[i], static_cast<long>(random_len(rng)));
            ASSERT_NE(live[i], nullptr);
        } else if (action < 99) {
            mal_sort_and_merge(g);
            ASSERT_NO_FATAL_FAILURE(expect_merged(g));
        } else if (id) {
            ASSERT_EQ(mal_reset_id(id), 0);
            live.clear();
        }
    }
    for (void *p : live) mal_free(p);
    if (id) mal_free_id(id);
}

INSTANTIATE_TEST_SUITE_P(Runs, MalFitModel,
                         ::testing::Values(ChurnRun{1, 1, 1000}, ChurnRun{2, 1, 40}, ChurnRun{3, 0, 300},
                                           ChurnRun{4, 1, 5000}, ChurnRun{5, 0, 60}),
                         [](const ::testing::TestParamInfo<ChurnRun> &info) {
                             return "seed" + std::to_string(info.param.seed) + (info.param.id ? "_id" : "_default") +
                                    "_window" + std::to_string(info.param.window);
                         });

}  // namespace
