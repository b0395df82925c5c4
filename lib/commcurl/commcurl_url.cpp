// The CAS URL builders: base, path and a query of key=value pairs, written as given.
#include <cstdarg>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "commcurl/commcurl.h"
#include "commcurl/commcurl_cas_vocabulary.h"

using namespace commcurl_cas;

namespace {

// Builds CAS request URLs and sets them on a curl handle. The public setters list their parameters
// as key and value pointers ended by a null key, and setUrl measures the result before writing it.
// A URL that fits the stack array is built there and wiped afterwards; a longer one goes through
// commcurl_build_url_cas and a heap block. urlSize and writeUrl walk the same pairs under the same
// conditions and have to change together, since the writer does no bounds checks.
constexpr std::size_t kStackUrl = 1024;

// The length of the URL with its NUL.
std::size_t urlSize(const char *base, const char *path, const char *const *pairs) {
    std::size_t baseLength = std::strlen(base);
    std::size_t size = baseLength + (baseLength == 0 || base[baseLength - 1] != '/') + std::strlen(path) + 1;
    // The extra 2 covers the separator and the equals sign, so "pgt" with "P" adds 3 + 1 + 2 = 6
    // bytes.
    for (const char *const *p = pairs; p[0] != nullptr; p += 2)
        if (p[1] != nullptr) size += std::strlen(p[0]) + std::strlen(p[1]) + 2;
    return size;
}

// The caller must supply at least urlSize bytes for the same arguments.
void writeUrl(char *out, const char *base, const char *path, const char *const *pairs) {
    std::size_t baseLength = std::strlen(base);
    char *w = out;
    std::memcpy(w, base, baseLength);
    w += baseLength;
    if (baseLength == 0 || base[baseLength - 1] != '/') *w++ = '/';
    std::size_t pathLength = std::strlen(path);
    std::memcpy(w, path, pathLength);
    w += pathLength;
    char separator = '?';
    for (const char *const *p = pairs; p[0] != nullptr; p += 2) {
        // Skipping before the separator is written keeps '?' for the first pair that has a value.
        if (p[1] == nullptr) continue;
        *w++ = separator;
        separator = '&';
        for (const char *s : {p[0], "=", p[1]}) {
            std::size_t n = std::strlen(s);
            std::memcpy(w, s, n);
            w += n;
        }
    }
    *w = '\0';
}

CURLcode setUrl(CURL *handle, const char *base, const char *path, const char *const *pairs) {
    if (handle == nullptr || base == nullptr || path == nullptr) return CURLE_BAD_FUNCTION_ARGUMENT;
    std::size_t size = urlSize(base, path, pairs);
    // The size includes the NUL, so a URL of 1023 characters still fits.
    if (size <= kStackUrl) {
        char url[kStackUrl];
        writeUrl(url, base, path, pairs);
        // libcurl copies the string for this option, which is why the buffer can be wiped or
        // released right after the call.
        CURLcode result = curl_easy_setopt(handle, CURLOPT_URL, url);
        // Query values may be tickets.
        explicit_bzero(url, sizeof url);
        return result;
    }
    char *url = commcurl_build_url_cas(base, path, pairs);
    if (url == nullptr) return CURLE_OUT_OF_MEMORY;
    CURLcode result = curl_easy_setopt(handle, CURLOPT_URL, url);
    commcurl_free(url);
    return result;
}

// A null value makes the builder drop the pair, so an unset flag is absent from the query instead
// of being sent as false.
const char *flag(int set) { return set ? kTrue : nullptr; }

}  // namespace

extern "C" {

// The caller owns the result and releases it with commcurl_free; null means a missing argument or
// no memory.
char *commcurl_build_url_cas(const char *base, const char *path, const char *const *pairs) {
    if (base == nullptr || path == nullptr || pairs == nullptr) return nullptr;
    auto *url = static_cast<char *>(commcurl_malloc(COMMCURL_KIND_CAS_URL, urlSize(base, path, pairs)));
    if (url != nullptr) writeUrl(url, base, path, pairs);
    return url;
}

// The arguments after path are key and value strings in turn, ended by a null pointer in a key
// position.
CURLcode commcurl_easy_setopt_url_cas(CURL *handle, const char *base, const char *path, ...) {
    std::vector<const char *> pairs;
    va_list args;
    va_start(args, path);
    for (const char *key; (key = va_arg(args, const char *)) != nullptr;) {
        pairs.push_back(key);
        // A null value does not end the list, because only keys are tested; it is stored and its
        // pair is skipped later.
        pairs.push_back(va_arg(args, const char *));
    }
    va_end(args);
    // The null key that urlSize and writeUrl stop at; without it they would run past the vector.
    pairs.push_back(nullptr);
    return setUrl(handle, base, path, pairs.data());
}

CURLcode commcurl_easy_setopt_url_cas_login(CURL *handle, const char *base, const char *service, int renew,
                                            int gateway) {
    const char *pairs[] = {kKeyService, service, kKeyRenew, flag(renew), kKeyGateway, flag(gateway), nullptr};
    return setUrl(handle, base, kPathLogin, pairs);
}

CURLcode commcurl_easy_setopt_url_cas_logout(CURL *handle, const char *base, const char *url) {
    const char *pairs[] = {kKeyUrl, url, nullptr};
    return setUrl(handle, base, kPathLogout, pairs);
}

CURLcode commcurl_easy_setopt_url_cas_proxy(CURL *handle, const char *base, const char *pgt,
                                            const char *targetService) {
    const char *pairs[] = {kKeyPgt, pgt, kKeyTargetService, targetService, nullptr};
    return setUrl(handle, base, kPathProxy, pairs);
}

CURLcode commcurl_easy_setopt_url_cas_proxyValidate(CURL *handle, const char *base, const char *service,
                                                    const char *ticket, const char *pgtUrl, int renew) {
    // A null pgtUrl or a zero renew removes that pair, and the remaining ones keep this order.
    const char *pairs[] = {kKeyService, service,   kKeyTicket,  ticket, kKeyPgtUrl,
                           pgtUrl,      kKeyRenew, flag(renew), nullptr};
    return setUrl(handle, base, kPathProxyValidate, pairs);
}

CURLcode commcurl_easy_setopt_url_cas_serviceValidate(CURL *handle, const char *base, const char *service,
                                                      const char *ticket, const char *pgtUrl, int renew) {
    const char *pairs[] = {kKeyService, service,   kKeyTicket,  ticket, kKeyPgtUrl,
                           pgtUrl,      kKeyRenew, flag(renew), nullptr};
    return setUrl(handle, base, kPathServiceValidate, pairs);
}

}  // extern "C"
