// Memory from the system and the global free-chunk list.
// The heap is address space reserved (mmap, VirtualAlloc) and committed as a virtual break moves up,
// so consecutive requests are contiguous as with a data-segment break, which is never moved.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cerrno>

#include "al_1/mal_state.h"

extern "C" {
// Room left, in MiB, below which mal_sys_get's check gives a warning; 0 turns the check off.
unsigned mal_low_memory_mb = 0;
}

namespace {

constexpr size_t GB = size_t{1} << 30;
constexpr size_t REGION_SIZE = 64 * GB;  // address space reserved at a time
constexpr size_t COMMIT_STEP = size_t{1} << 20;
constexpr size_t UNLIMITED_HEAP = 1024 * GB;  // heap end when the data size is unlimited
constexpr int MAX_REGIONS = 64;

// brk <= committed <= reserved holds throughout. Bytes between brk and committed are already
// readable and writable, so a small request often needs no system call.
struct Region {
    char *base;
    size_t reserved;
    size_t committed;
    size_t brk;  // bytes handed out from the start of the region
};

// Only the last region serves requests; older ones stay listed so that mal_sys_contains still
// recognises their blocks.
struct SystemHeap {
    Region regions[MAX_REGIONS];
    int count;
    bool started;
    size_t limit;
};

SystemHeap heap;

size_t page_round(size_t n) { return (n + 4095) & ~size_t{4095}; }

#ifdef _WIN32
// The address the failure report names when the system gave no memory.
void *const kNoAddress = nullptr;

void *reserve_space(size_t size) { return VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS); }
bool commit_space(char *start, size_t size) {
    if (VirtualAlloc(start, size, MEM_COMMIT, PAGE_READWRITE) != nullptr) return true;
    // VirtualAlloc does not set errno, yet mal_sys_get reads it to report the cause.
    errno = ENOMEM;
    return false;
}

void start_heap() {
    heap.started = true;
    heap.limit = UNLIMITED_HEAP;
}
#else
void *const kNoAddress = MAP_FAILED;

void *reserve_space(size_t size) {
    void *p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}
bool commit_space(char *start, size_t size) { return mprotect(start, size, PROT_READ | PROT_WRITE) == 0; }

void start_heap() {
    heap.started = true;
    rlimit rl{};
    if (getrlimit(RLIMIT_DATA, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        heap.limit = rl.rlim_cur;
    else
        heap.limit = UNLIMITED_HEAP;
}
#endif

// Tries 64 GB first and halves on failure, down to the rounded need: for 3 MiB the last try is 4
// MiB, since 2 MiB would be too small. A need above 64 GB gets a single try.
Region *reserve_region(size_t need) {
    if (heap.count == MAX_REGIONS) return nullptr;
    for (size_t size = std::max(REGION_SIZE, page_round(need)); size >= page_round(need); size /= 2) {
        void *p = reserve_space(size);
        if (p != nullptr) {
            Region &r = heap.regions[heap.count++];
            r = Region{static_cast<char *>(p), size, 0, 0};
            return &r;
        }
        // Without this stop a need of 0 would loop forever, as size reaches 0 and 0 >= 0 holds.
        if (size < COMMIT_STEP) break;
    }
    return nullptr;
}

// Commits in 1 MiB steps, capped at the reservation: with 1 MiB committed, an end of 1,500,000
// raises it to 2,097,152. The caller makes sure that end fits in the region.
bool commit(Region &r, size_t end) {
    if (end <= r.committed) return true;
    size_t to = std::min(r.reserved, (end + COMMIT_STEP - 1) / COMMIT_STEP * COMMIT_STEP);
    if (!commit_space(r.base + r.committed, to - r.committed)) return false;
    mal_poison(r.base + r.committed, to - r.committed);
    r.committed = to;
    return true;
}

}  // namespace

char *mal_sys_get(size_t size) {
    bool first_time = !heap.started;
    if (first_time) start_heap();
    if (static_cast<long>(size) < 0) mal_negative_request();
    // The room left is clamped to 0, as the unsigned subtraction would otherwise wrap to a huge
    // value and hide the shortage.
    mal_check_low_memory(heap.limit > mal_state.sys_bytes + size ? heap.limit - mal_state.sys_bytes - size : 0);
    if (mal_state.sys_bytes + size > heap.limit) mal_no_memory(ENOMEM, size, first_time, kNoAddress);
    Region *r = heap.count ? &heap.regions[heap.count - 1] : nullptr;
    int saved_errno = errno;
    // errno is cleared so that a failure below reports its own cause; the caller's value is put
    // back on success.
    errno = 0;
    // When the newest region is too short its rest is abandoned, so the new memory may not follow
    // on from the old break.
    if (!r || r->reserved - r->brk < size) r = reserve_region(size);
    if (!r || !commit(*r, r->brk + size)) mal_no_memory(errno ? errno : ENOMEM, size, first_time, kNoAddress);
    char *p = r->base + r->brk;
    r->brk += size;
    mal_state.sys_bytes += size;
    mal_state.sys_peak = std::max(mal_state.sys_peak, mal_state.sys_bytes);
    errno = saved_errno;
    return p;
}

char *mal_sys_break() {
    if (!heap.count) return nullptr;
    const Region &r = heap.regions[heap.count - 1];
    return r.base + r.brk;
}

char *mal_sys_first() { return heap.count ? heap.regions[0].base : nullptr; }

bool mal_sys_contains(const void *p, size_t n) {
    const char *c = static_cast<const char *>(p);
    for (int i = 0; i < heap.count; ++i) {
        const Region &r = heap.regions[i];
        if (c >= r.base && c + n <= r.base + r.brk) return true;
    }
    return false;
}

// Keeps the list in address order, which mal_chunk_take_at relies on to stop early. Joining the
// next chunk before the previous one lets a release that fills a gap turn three chunks into one.
MAL_INTERNAL void mal_chunk_release(MalChunk *c) {
    mal_poison(c, c->size);
    mal_state.free_chunk_bytes += c->size;
    MalChunk *prev = nullptr;
    MalChunk *next = mal_state.free_chunks;
    while (next && next < c) {
        prev = next;
        next = next->link;
    }
    char *cp = reinterpret_cast<char *>(c);
    if (next && cp + c->size == reinterpret_cast<char *>(next)) {
        c->size += next->size;
        next = next->link;
    }
    if (prev && reinterpret_cast<char *>(prev) + prev->size == cp) {
        prev->size += c->size;
        prev->link = next;
        return;
    }
    c->link = next;
    if (prev)
        prev->link = c;
    else
        mal_state.free_chunks = c;
}

namespace {

// Takes `take` bytes from the front of a listed chunk; the rest stays in its place.
MAL_INTERNAL MalChunk *split_front(MalChunk *prev, MalChunk *c, size_t take) {
    MalChunk *rest = c->link;
    if (take < c->size) {
        MalChunk *r = reinterpret_cast<MalChunk *>(reinterpret_cast<char *>(c) + take);
        // The remainder needs room for its own header; both callers leave at least 1024 bytes or
        // nothing.
        r->size = c->size - take;
        r->link = c->link;
        rest = r;
        c->size = take;
    }
    if (prev)
        prev->link = rest;
    else
        mal_state.free_chunks = rest;
    mal_state.free_chunk_bytes -= c->size;
    c->link = nullptr;
    return c;
}

}  // namespace

MAL_INTERNAL MalChunk *mal_chunk_take_first_fit(size_t size) {
    MalChunk *prev = nullptr;
    for (MalChunk *c = mal_state.free_chunks; c; prev = c, c = c->link) {
        if (c->size < size) continue;
        // A leftover of up to 1023 bytes goes along with the chunk: for 8192, a 9215-byte chunk is
        // taken whole and a 9216-byte one is split, leaving 1024.
        return split_front(prev, c, c->size - size > 1023 ? size : c->size);
    }
    return nullptr;
}

MAL_INTERNAL MalChunk *mal_chunk_take_at(char *where, size_t min_size, size_t whole_below) {
    MalChunk *prev = nullptr;
    for (MalChunk *c = mal_state.free_chunks; c; prev = c, c = c->link) {
        char *cp = reinterpret_cast<char *>(c);
        if (cp < where) continue;
        // The list is in address order, so the first chunk past where proves that none starts
        // there.
        if (cp > where || c->size < min_size) return nullptr;
        // With whole_below at 3072, a 3000-byte chunk goes whole and a 5000-byte one gives 2048
        // bytes.
        return split_front(prev, c, c->size < whole_below ? c->size : whole_below - 1024);
    }
    return nullptr;
}
