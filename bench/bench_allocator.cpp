// The runtime allocator against the C library's malloc/free: 10^6 blocks of 16-256 bytes,
// freed one by one, and the same blocks under an allocation id released with mal_free_id.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "al_1/mal.h"

namespace {

constexpr size_t BLOCKS = 1000000;

// Sizes 16-256, the same sequence for every run.
const std::vector<long> &sizes() {
    static const std::vector<long> s = [] {
        std::vector<long> v(BLOCKS);
        uint32_t x = 12345;
        for (long &n : v) {
            x = x * 1103515245u + 12345u;
            n = 16 + static_cast<long>((x >> 16) % 241);
        }
        return v;
    }();
    return s;
}

// Touches each block once, as a caller filling it would start to.
inline void touch(void *p) { *static_cast<volatile char *>(p) = 1; }

void BM_GlibcMallocFree(benchmark::State &state) {
    std::vector<void *> blocks(BLOCKS);
    for (auto _ : state) {
        for (size_t i = 0; i < BLOCKS; ++i) touch(blocks[i] = malloc(static_cast<size_t>(sizes()[i])));
        for (void *p : blocks) free(p);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BLOCKS));
}

void BM_MalAllocaterFree(benchmark::State &state) {
    std::vector<void *> blocks(BLOCKS);
    for (auto _ : state) {
        for (size_t i = 0; i < BLOCKS; ++i) touch(blocks[i] = mal_allocater(sizes()[i], MAL_DEFAULT | MAL_FREEABLE, 0));
        for (void *p : blocks) mal_free(p);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BLOCKS));
}

void BM_MalFreeableUnderIdThenFreeId(benchmark::State &state) {
    for (auto _ : state) {
        MalId id = mal_reserve_id(0, 32768, nullptr, "bench");
        for (size_t i = 0; i < BLOCKS; ++i) touch(mal_allocater(sizes()[i], MAL_ID | MAL_FREEABLE, id));
        mal_free_id(id);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BLOCKS));
}

void BM_MalBumpUnderIdThenFreeId(benchmark::State &state) {
    for (auto _ : state) {
        MalId id = mal_reserve_id(0, 32768, nullptr, "bench");
        for (size_t i = 0; i < BLOCKS; ++i) touch(mal_allocater(sizes()[i], MAL_ID, id));
        mal_free_id(id);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BLOCKS));
}

// Churn: a window of live blocks, the oldest freed as each new one comes.
void BM_GlibcChurn(benchmark::State &state) {
    constexpr size_t WINDOW = 1024;
    std::vector<void *> ring(WINDOW, nullptr);
    for (auto _ : state) {
        for (size_t i = 0; i < BLOCKS; ++i) {
            void *&slot = ring[i % WINDOW];
            free(slot);
            touch(slot = malloc(static_cast<size_t>(sizes()[i])));
        }
    }
    for (void *&p : ring) free(p);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BLOCKS));
}

void BM_MalChurn(benchmark::State &state) {
    constexpr size_t WINDOW = 1024;
    std::vector<void *> ring(WINDOW, nullptr);
    for (auto _ : state) {
        for (size_t i = 0; i < BLOCKS; ++i) {
            void *&slot = ring[i % WINDOW];
            mal_free(slot);
            touch(slot = mal_allocater(sizes()[i], MAL_DEFAULT | MAL_FREEABLE, 0));
        }
    }
    for (void *&p : ring) mal_free(p);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BLOCKS));
}

}  // namespace

BENCHMARK(BM_GlibcMallocFree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MalAllocaterFree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MalFreeableUnderIdThenFreeId)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MalBumpUnderIdThenFreeId)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlibcChurn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MalChurn)->Unit(benchmark::kMillisecond);
