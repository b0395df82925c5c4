// commcurl: a thin layer over libcurl's easy interface: a private record per handle (body
// buffer, post-perform chain, caller bytes), typed option wrappers, CAS URL builders,
// percent-encoding tables, the single-sign-on service name, and memory routed to the caller.
#pragma once

#include <curl/curl.h>

#include <cstddef>

typedef void *(*CommCurlMallocFn)(int kind, std::size_t size);
typedef void (*CommCurlFreeFn)(void *block);
typedef void *(*CommCurlReallocFn)(void *block, std::size_t size);
typedef char *(*CommCurlStrdupFn)(int kind, const char *text);
typedef void *(*CommCurlCallocFn)(int kind, std::size_t count, std::size_t size);

// A post-perform function: gets the handle and the transfer's result and returns the address
// of the slot holding the next function to call (null ends the chain).
typedef void *(**CommCurlPostPerformSlot)(CURL *, CURLcode);
typedef void *(*CommCurlPostPerformFn)(CURL *handle, CURLcode result);

// Allocation kinds of this layer (names from commcurl_color_string).
enum {
    COMMCURL_KIND_CURL_MALLOC = 0,
    COMMCURL_KIND_CURL_STRDUP = 1,
    COMMCURL_KIND_CURL_CALLOC = 2,
    COMMCURL_KIND_PRIVATE = 3,
    COMMCURL_KIND_WRITEBUFFER = 4,
    COMMCURL_KIND_ESCAPE_TABLE = 5,
    COMMCURL_KIND_ESCAPED_STRING = 6,
    COMMCURL_KIND_CAS_URL = 7,
};

// The body collected by the buffer write callback.
struct CommCurlWriteBuffer {
    char *data;
    long length;
};

// A body longer than this ends the transfer with CURLE_WRITE_ERROR: answers are outside input.
constexpr long COMMCURL_MAX_BODY = 1L << 20;
// Size of an encoding table: two bytes for each byte value 0 to 127.
constexpr int COMMCURL_TABLE_SIZE = 256;

extern "C" {

// --- Memory. Until commcurl_global_init_mem, the C library's functions are used.
// Stores the five functions and calls curl_global_init_mem with flags; libcurl's result.
CURLcode commcurl_global_init_mem(long flags, CommCurlMallocFn allocate, CommCurlFreeFn release,
                                  CommCurlReallocFn resize, CommCurlStrdupFn copy, CommCurlCallocFn array);
void *commcurl_malloc(int kind, std::size_t size);
void commcurl_free(void *block);
void *commcurl_realloc(void *block, std::size_t size);
char *commcurl_strdup(int kind, const char *text);
void *commcurl_calloc(int kind, std::size_t count, std::size_t size);
// The name of an allocation kind; "undefined" for others.
const char *commcurl_color_string(int kind);

// --- Handles. init gives a handle whose zeroed private record holds extra caller bytes, or
// null when libcurl or the allocation fails; cleanup frees both (null is ignored).
CURL *commcurl_easy_init(std::size_t extra);
CURL *commcurl_easy_duphandle(CURL *handle);
void commcurl_easy_reset(CURL *handle);
void commcurl_easy_cleanup(CURL *handle);
// Performs the transfer, then runs the post-perform chain; the transfer's result.
CURLcode commcurl_easy_perform(CURL *handle);

// --- Options: libcurl's result code.
CURLcode commcurl_easy_setopt_long(CURL *handle, CURLoption option, long value);
CURLcode commcurl_easy_setopt_charptr(CURL *handle, CURLoption option, char *value);
CURLcode commcurl_easy_setopt_constcharptr(CURL *handle, CURLoption option, const char *value);
CURLcode commcurl_easy_setopt_writefunction(CURL *handle, curl_write_callback function);
CURLcode commcurl_easy_setopt_writedata(CURL *handle, void *data);
CURLcode commcurl_easy_setopt_debugfunction(CURL *handle, curl_debug_callback function);
CURLcode commcurl_easy_setopt_private(CURL *handle, void *data);
// Collects the body in the record's write buffer (bounded by COMMCURL_MAX_BODY).
CURLcode commcurl_easy_setopt_writefunction_buffer(CURL *handle);
// Stores the post-perform function; 0.
CURLcode commcurl_easy_setopt_private_postperformfunction(CURL *handle, CommCurlPostPerformFn function);

// --- Reported values: the value, or 0 / null when libcurl has none.
double commcurl_easy_getinfo_double(CURL *handle, CURLINFO info);
long commcurl_easy_getinfo_long(CURL *handle, CURLINFO info);
const char *commcurl_easy_getinfo_constcharptr(CURL *handle, CURLINFO info);
// The caller's bytes of the record, the write buffer, the stored post-perform function.
void *commcurl_easy_getinfo_private(CURL *handle);
CommCurlWriteBuffer *commcurl_easy_getinfo_private_writedata(CURL *handle);
CommCurlPostPerformFn commcurl_easy_getinfo_private_postperformfunction(CURL *handle);

// --- CAS URLs: base, "/" unless base ends in one, path, then "?key=value&..." for every pair
// whose value is not null; nothing is encoded. Sets the URL; libcurl's result.
CURLcode commcurl_easy_setopt_url_cas(CURL *handle, const char *base, const char *path, ...);
CURLcode commcurl_easy_setopt_url_cas_login(CURL *handle, const char *base, const char *service, int renew,
                                            int gateway);
CURLcode commcurl_easy_setopt_url_cas_logout(CURL *handle, const char *base, const char *url);
CURLcode commcurl_easy_setopt_url_cas_proxy(CURL *handle, const char *base, const char *pgt, const char *targetService);
CURLcode commcurl_easy_setopt_url_cas_proxyValidate(CURL *handle, const char *base, const char *service,
                                                    const char *ticket, const char *pgtUrl, int renew);
CURLcode commcurl_easy_setopt_url_cas_serviceValidate(CURL *handle, const char *base, const char *service,
                                                      const char *ticket, const char *pgtUrl, int renew);
// The URL the general builder would make, as a new kind-7 block (commcurl_free), or null.
char *commcurl_build_url_cas(const char *base, const char *path, const char *const *pairs);

// --- Encoding. The encoded text in a new kind-6 block, freed with commcurl_free; length -1
// means up to the NUL. Null when the block cannot be allocated.
char *commcurl_escape_encode_ext(const char *table, const char *text, long length);
char *commcurl_escape_encode(const char *text, long length);
char *commcurl_cas_qve_encode(const char *text, long length);
char *commcurl_sso_user_encode(const char *text, long length);
// Copy the 256 bytes of a table into destination and return it.
char *commcurl_escape_gettable(char *destination);
char *commcurl_cas_qve_gettable(char *destination);
char *commcurl_sso_user_gettable(char *destination);
char *commcurl_escape_copytable(char *destination, const char *source);
// Sets the entry of byte (0-127) from the first two bytes of entry.
void commcurl_escape_settableentry(char *table, int byte, const char *entry);

// Writes "erp://" host, separator and the CAS-encoded root without trailing "/" into buffer,
// cut to size (always NUL-terminated when size > 0).
void commcurl_sso_construct_service_name(const char *host, const char *root, char *buffer, std::size_t size);

}  // extern "C"
