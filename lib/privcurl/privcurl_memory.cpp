// The transfer library's memory in the runtime allocator's "curl" id, with allocation kinds.
#include <cstdint>
#include <cstring>
#include <mutex>

#include "al_1/secret_wipe.h"
#include "privcurl/privcurl.h"

namespace {

MalId sContext = 0;
// libcurl's resolver thread allocates too; the runtime allocator is single-threaded.
std::mutex sMemoryLock;
constexpr int kFlags = MAL_ID | MAL_FREEABLE | MAL_ZERO;

// Requests carry the proxy-granting ticket and answers the proxy ticket, in blocks that
// libcurl copies and resizes: every block is wiped when it is freed or moved, so its size
// and kind go in front of it.
struct BlockHeader {
    std::size_t size;
    int kind;
};
constexpr std::size_t kHeader = 16;
static_assert(sizeof(BlockHeader) <= kHeader);

BlockHeader *headerOf(void *block) { return reinterpret_cast<BlockHeader *>(static_cast<char *>(block) - kHeader); }

void *allocate(int kind, std::size_t size) {
    if (size > static_cast<std::size_t>(INT32_MAX) - kHeader) return nullptr;
    auto *base = static_cast<char *>(
        mal_allocater_c(kind & (MAL_COLOURS - 1), static_cast<long>(size + kHeader), kFlags, sContext));
    if (base == nullptr) return nullptr;
    *reinterpret_cast<BlockHeader *>(base) = BlockHeader{size, kind};
    return base + kHeader;
}

void release(void *block) {
    if (block == nullptr) return;
    BlockHeader *header = headerOf(block);
    wipe_secret(block, header->size);
    mal_free(header);
}

}  // namespace

extern "C" {

MalId sCurlMalid = 0;

void *CurlMalloc(int kind, std::size_t size) {
    std::lock_guard<std::mutex> hold(sMemoryLock);
    return allocate(kind, size);
}

char *CurlStrdup(int kind, const char *text) {
    std::size_t n = std::strlen(text);
    auto *copy = static_cast<char *>(CurlMalloc(kind, n + 1));
    if (copy != nullptr) std::memcpy(copy, text, n + 1);
    return copy;
}

void *CurlCalloc(int kind, std::size_t count, std::size_t size) {
    if (size != 0 && count > static_cast<std::size_t>(INT32_MAX) / size) return nullptr;
    return CurlMalloc(kind, count * size);
}

void CurlFree(void *block) {
    std::lock_guard<std::mutex> hold(sMemoryLock);
    release(block);
}

void *CurlRealloc(void *block, std::size_t size) {
    std::lock_guard<std::mutex> hold(sMemoryLock);
    if (block == nullptr) return allocate(0, size);
    const BlockHeader old = *headerOf(block);
    void *moved = allocate(old.kind, size);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, block, old.size < size ? old.size : size);
    release(block);
    return moved;
}

CURLcode privcurl_global_init_mem(long flags, MalId id) {
    sContext = id;
    return commcurl_global_init_mem(flags, CurlMalloc, CurlFree, CurlRealloc, CurlStrdup, CurlCalloc);
}

const char *privcurl_mal_color_strings_callback(int kind) {
    return kind == PRIVCURL_KIND_CAS_SERVICERESPONSE ? "privcurl cas serviceresponse" : commcurl_color_string(kind);
}

const char *MalIdColorCallback(int) { return "general"; }

}  // extern "C"
