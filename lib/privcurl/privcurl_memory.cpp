// The transfer library's memory in the runtime allocator's "curl" id, with allocation kinds.
#include <cstring>
#include <mutex>

#include "privcurl/privcurl.h"

namespace {

MalId sContext = 0;
// libcurl's resolver thread allocates too; the runtime allocator is single-threaded.
std::mutex sMemoryLock;
constexpr int kFlags = MAL_ID | MAL_FREEABLE | MAL_ZERO;

}  // namespace

extern "C" {

MalId sCurlMalid = 0;

void *CurlMalloc(int kind, std::size_t size) {
    std::lock_guard<std::mutex> hold(sMemoryLock);
    return mal_allocater_c(kind & (MAL_COLOURS - 1), static_cast<long>(size), kFlags, sContext);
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
    mal_free(block);
}

void *CurlRealloc(void *block, std::size_t size) {
    std::lock_guard<std::mutex> hold(sMemoryLock);
    if (block == nullptr) return mal_allocater(static_cast<long>(size), kFlags, sContext);
    return mal_realloc(block, static_cast<long>(size));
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
