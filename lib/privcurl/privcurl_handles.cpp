// Handles whose caller area begins with privcurl's fields, and the setters of its
// post-perform functions.
#include <cstring>

#include "privcurl/privcurl_internal.h"

namespace {

// Lays privcurl's own fields at the start of each handle's caller area and keeps every CAS
// response owned by a single handle. Creation reserves the area, duplication empties the copy's
// slot, and reset and cleanup free what the slot holds. The two setters prepare a transfer: the
// XML one collects the body and installs the reader, and the CAS one builds on it, remembering the
// reader in this variable so that the CAS function can run it first.
CommCurlPostPerformFn sPostPerformFunction_XmlRead = nullptr;

void freeResponse(PrivCurlPrivate *area) {
    if (area == nullptr) return;
    commcurl_free(area->cas_response);
    area->cas_response = nullptr;
}

}  // namespace

extern "C" {

PrivCurlPrivate *CommCurlEasyGetinfoPrivate(CURL *handle) {
    return static_cast<PrivCurlPrivate *>(commcurl_easy_getinfo_private(handle));
}

CURL *privcurl_easy_init(std::size_t extra) { return commcurl_easy_init(sizeof(PrivCurlPrivate) + extra); }

CURL *privcurl_easy_duphandle(CURL *handle) {
    CURL *copy = commcurl_easy_duphandle(handle);
    // The copied slot could still point at the original's response, and cleaning up both handles
    // would then free one block twice.
    if (PrivCurlPrivate *area = CommCurlEasyGetinfoPrivate(copy)) area->cas_response = nullptr;
    return copy;
}

void privcurl_easy_reset(CURL *handle) {
    PrivCurlPrivate *area = CommCurlEasyGetinfoPrivate(handle);
    if (area == nullptr) return;
    // The response goes first, while the area still holds its pointer. The area is used again
    // after the commcurl reset, so it must stay at the same address; the memset then clears only
    // privcurl's fields, not the caller's extra bytes behind them.
    freeResponse(area);
    commcurl_easy_reset(handle);
    std::memset(area, 0, sizeof *area);
}

void privcurl_easy_cleanup(CURL *handle) {
    freeResponse(CommCurlEasyGetinfoPrivate(handle));
    commcurl_easy_cleanup(handle);
}

XmlParameters *privcurl_easy_getinfo_private_xmlparameters(CURL *handle) {
    PrivCurlPrivate *area = CommCurlEasyGetinfoPrivate(handle);
    return area != nullptr ? &area->xml : nullptr;
}

CasServiceResponse **privcurl_easy_getinfo_private_cas_serviceresponse(CURL *handle) {
    PrivCurlPrivate *area = CommCurlEasyGetinfoPrivate(handle);
    return area != nullptr ? &area->cas_response : nullptr;
}

void *privcurl_easy_getinfo_private(CURL *handle) {
    // Counted in bytes, so that adding the size of PrivCurlPrivate lands on the first extra byte.
    // With an extra of 0 the result points just past the area and must not be read.
    auto *area = reinterpret_cast<unsigned char *>(CommCurlEasyGetinfoPrivate(handle));
    return area != nullptr ? area + sizeof(PrivCurlPrivate) : nullptr;
}

CURLcode privcurl_easy_setopt_private_postperformfunction_xmlread(CURL *handle) {
    CURLcode result = commcurl_easy_setopt_writefunction_buffer(handle);
    if (result != CURLE_OK) return result;
    return commcurl_easy_setopt_private_postperformfunction(handle, PostPerformFunction_XmlRead);
}

CURLcode privcurl_easy_setopt_private_postperformfunction_cas_serviceresponse(CURL *handle) {
    CURLcode result = privcurl_easy_setopt_private_postperformfunction_xmlread(handle);
    if (result != CURLE_OK) return result;
    // Must come before the next call, which replaces the reader as the installed function.
    if (sPostPerformFunction_XmlRead == nullptr)
        sPostPerformFunction_XmlRead = commcurl_easy_getinfo_private_postperformfunction(handle);
    return commcurl_easy_setopt_private_postperformfunction(handle, PostPerformFunction_CasServiceResponse);
}

// The XML-read function the CAS function runs first.
CommCurlPostPerformFn privcurl_remembered_xmlread() { return sPostPerformFunction_XmlRead; }

}  // extern "C"
