// The memory functions libcurl and this layer allocate through, with allocation kinds.
#include <cstdlib>
#include <cstring>

#include "commcurl/commcurl.h"

namespace {

// Routes allocations by libcurl and by this layer through five replaceable function pointers,
// which start out on the C library's functions. The sCurl wrappers have the signatures libcurl
// expects and tag its requests with a kind, while the commcurl_ functions pass on the kind their
// caller chose; release and resize carry no kind. commcurl_global_init_mem replaces the pointers
// and has to run before the first allocation, because a block must be released by the same family
// that made it.
void *plainMalloc(int, std::size_t size) { return std::calloc(1, size == 0 ? 1 : size); }
void plainFree(void *block) { std::free(block); }
void *plainRealloc(void *block, std::size_t size) { return std::realloc(block, size == 0 ? 1 : size); }
char *plainStrdup(int, const char *text) { return strdup(text); }
void *plainCalloc(int, std::size_t count, std::size_t size) { return std::calloc(count, size); }

CommCurlMallocFn sMalloc = plainMalloc;
CommCurlFreeFn sFree = plainFree;
CommCurlReallocFn sRealloc = plainRealloc;
CommCurlStrdupFn sStrdup = plainStrdup;
CommCurlCallocFn sCalloc = plainCalloc;

void *sCurlMalloc(std::size_t size) { return sMalloc(COMMCURL_KIND_CURL_MALLOC, size); }
void sCurlFree(void *block) { sFree(block); }
void *sCurlRealloc(void *block, std::size_t size) { return sRealloc(block, size); }
char *sCurlStrdup(const char *text) { return sStrdup(COMMCURL_KIND_CURL_STRDUP, text); }
void *sCurlCalloc(std::size_t count, std::size_t size) { return sCalloc(COMMCURL_KIND_CURL_CALLOC, count, size); }

}  // namespace

extern "C" {

CURLcode commcurl_global_init_mem(long flags, CommCurlMallocFn allocate, CommCurlFreeFn release,
                                  CommCurlReallocFn resize, CommCurlStrdupFn copy, CommCurlCallocFn array) {
    // Checked before any pointer changes, so a refused call leaves the previous set whole and
    // never half replaced.
    if (allocate == nullptr || release == nullptr || resize == nullptr || copy == nullptr || array == nullptr)
        return CURLE_BAD_FUNCTION_ARGUMENT;
    sMalloc = allocate;
    sFree = release;
    sRealloc = resize;
    sStrdup = copy;
    sCalloc = array;
    // Comes after the assignments because libcurl may allocate during its own initialisation.
    return curl_global_init_mem(flags, sCurlMalloc, sCurlFree, sCurlRealloc, sCurlStrdup, sCurlCalloc);
}

void *commcurl_malloc(int kind, std::size_t size) { return sMalloc(kind, size); }
void commcurl_free(void *block) {
    // Null stops here and does not reach the installed release function.
    if (block != nullptr) sFree(block);
}
void *commcurl_realloc(void *block, std::size_t size) { return sRealloc(block, size); }
char *commcurl_strdup(int kind, const char *text) { return sStrdup(kind, text); }
void *commcurl_calloc(int kind, std::size_t count, std::size_t size) { return sCalloc(kind, count, size); }

const char *commcurl_color_string(int kind) {
    static const char *const names[] = {"curl internal malloc",    "curl internal strdup", "curl internal calloc",
                                        "commcurl private",        "commcurl writebuffer", "commcurl escape table",
                                        "commcurl escaped string", "commcurl cas URL"};
    // The bound follows the size of names: 7 gives the last entry, while 8 and -1 give
    // "undefined".
    return kind >= 0 && kind < 8 ? names[kind] : "undefined";
}

}  // extern "C"
