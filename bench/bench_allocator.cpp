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

struct Glibc {
    static void *alloc(long n) { return malloc(static_cast<size_t>(n)); }
    static void release(void *p) { free(p); }
};

struct Mal {
    static void *alloc(long n) { return mal_allocater(n, MAL_DEFAULT | MAL_FREEABLE, 0); }
    static void release(void *p) { mal_free(p); }
};

// Every block allocated, then every block freed in the order of allocation.
template <class Heap>
void BM_AllocateThenFree(benchmark::State &state) {
    std::vector<void *> blocks(BLOCKS);
    for (auto _ : state) {
        for (size_t i = 0; i < BLOCKS; ++i) touch(blocks[i] = Heap::alloc(sizes()[i]));
        for (void *p : blocks) Heap::release(p);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BLOCKS));
}

// Every block under one allocation id, released at once.
template <int Flags>
void BM_UnderIdThenFreeId(benchmark::State &state) {
    for (auto _ : state) {
        MalId id = mal_reserve_id(0, 32768, nullptr, "bench");
        for (size_t i = 0; i < BLOCKS; ++i) touch(mal_allocater(sizes()[i], Flags, id));
        mal_free_id(id);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BLOCKS));
}

// Churn: a window of live blocks, the oldest freed as each new one comes.
template <class Heap>
void BM_Churn(benchmark::State &state) {
    constexpr size_t WINDOW = 1024;
    std::vector<void *> ring(WINDOW, nullptr);
    for (auto _ : state) {
        for (size_t i = 0; i < BLOCKS; ++i) {
            void *&slot = ring[i % WINDOW];
            if (slot) Heap::release(slot);
            touch(slot = Heap::alloc(sizes()[i]));
        }
    }
    for (void *p : ring) Heap::release(p);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BLOCKS));
}

}  // namespace

BENCHMARK(BM_AllocateThenFree<Glibc>)->Name("glibc malloc/free")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllocateThenFree<Mal>)->Name("mal_allocater/mal_free")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnderIdThenFreeId<MAL_ID | MAL_FREEABLE>)
    ->Name("freeable under id + mal_free_id")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnderIdThenFreeId<MAL_ID>)->Name("bump under id + mal_free_id")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Churn<Glibc>)->Name("glibc churn window 1024")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Churn<Mal>)->Name("mal churn window 1024")->Unit(benchmark::kMillisecond);
