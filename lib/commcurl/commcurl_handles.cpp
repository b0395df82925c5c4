// Transfer handles with their private record, the body buffer and the post-perform chain.
#include <cstring>

#include "commcurl/commcurl.h"

namespace {

// Gives each libcurl handle a private record, attached as its private pointer and looked up again
// by the functions that need it. The record carries the collected body, the first post-perform
// function and, in the same block, the caller's own bytes. Once buffering is switched on, a
// transfer fills the body through the write callback, and the post-perform chain runs afterwards.
// Handle and record live and end together, so the init and cleanup functions here must be used as
// a pair.
struct CommCurlPrivate {
    std::size_t size;  // the record with the caller's bytes
    CommCurlWriteBuffer buffer;
    CommCurlPostPerformFn post_perform;
    alignas(8) unsigned char caller[1];  // the runtime allocator gives 8-aligned blocks
};

// The offset, not sizeof, which would also count the placeholder byte and its padding. With 8-byte
// pointers it is 32, so 10 caller bytes make a block of 42.
constexpr std::size_t kFixed = offsetof(CommCurlPrivate, caller);

// Gives null for a null handle or one without a stored record; callers test for that before
// touching any field.
CommCurlPrivate *recordOf(CURL *handle) {
    char *record = nullptr;
    if (handle == nullptr || curl_easy_getinfo(handle, CURLINFO_PRIVATE, &record) != CURLE_OK) return nullptr;
    return reinterpret_cast<CommCurlPrivate *>(record);
}

std::size_t collect(char *bytes, std::size_t size, std::size_t count, void *user) {
    auto *buffer = static_cast<CommCurlWriteBuffer *>(user);
    // Dividing the limit avoids the overflow that size * count could have before it is checked.
    if (count != 0 && size > static_cast<std::size_t>(COMMCURL_MAX_BODY) / count) return 0;
    std::size_t n = size * count;
    // Returning fewer bytes than delivered makes libcurl stop the transfer. With 1048000 bytes
    // held, 1000 more would pass 1048576 and are refused; reaching the limit exactly is allowed.
    if (buffer->length + static_cast<long>(n) > COMMCURL_MAX_BODY) return 0;
    if (buffer->data == nullptr) {
        // At least one byte is requested, so data becomes non-null even if the first piece is
        // empty.
        buffer->data = static_cast<char *>(commcurl_malloc(COMMCURL_KIND_WRITEBUFFER, n > 0 ? n : 1));
        if (buffer->data == nullptr) return 0;
        buffer->length = 0;
    } else if (n != 0) {
        char *grown = static_cast<char *>(commcurl_realloc(buffer->data, static_cast<std::size_t>(buffer->length) + n));
        // The old block stays in the buffer and is still released at cleanup.
        if (grown == nullptr) return 0;
        buffer->data = grown;
    }
    // No terminator is added, so readers must go by length and not treat the body as a C string.
    if (n > 0) std::memcpy(buffer->data + buffer->length, bytes, n);
    buffer->length += static_cast<long>(n);
    return n;
}

}  // namespace

extern "C" {

CURL *commcurl_easy_init(std::size_t extra) {
    CURL *handle = curl_easy_init();
    if (handle == nullptr) return nullptr;
    std::size_t size = kFixed + extra;
    auto *record = static_cast<CommCurlPrivate *>(commcurl_calloc(COMMCURL_KIND_PRIVATE, 1, size));
    if (record == nullptr) {
        // Without a record the handle is of no use to the other functions, so it is given back at
        // once.
        curl_easy_cleanup(handle);
        return nullptr;
    }
    record->size = size;
    curl_easy_setopt(handle, CURLOPT_PRIVATE, record);
    return handle;
}

CURL *commcurl_easy_duphandle(CURL *handle) {
    CommCurlPrivate *record = recordOf(handle);
    if (record == nullptr) return nullptr;
    auto *copy = static_cast<CommCurlPrivate *>(commcurl_calloc(COMMCURL_KIND_PRIVATE, 1, record->size));
    if (copy == nullptr) return nullptr;
    // Copies the caller's bytes and the post-perform function as they are; pointers among those
    // bytes then refer to the same objects from both handles.
    std::memcpy(copy, record, record->size);
    // The body stays with the original, otherwise both cleanups would free the same block.
    copy->buffer = CommCurlWriteBuffer{nullptr, 0};
    CURL *duplicate = curl_easy_duphandle(handle);
    if (duplicate == nullptr) {
        commcurl_free(copy);
        return nullptr;
    }
    // The duplicate still carries the original's private pointer; unless replaced, both handles
    // would share and free one record.
    curl_easy_setopt(duplicate, CURLOPT_PRIVATE, copy);
    // A buffer write callback of the original must fill the copy's own buffer.
    curl_easy_setopt(duplicate, CURLOPT_WRITEDATA, &copy->buffer);
    return duplicate;
}

void commcurl_easy_reset(CURL *handle) {
    CommCurlPrivate *record = recordOf(handle);
    if (record == nullptr) return;
    curl_easy_reset(handle);
    record->buffer = CommCurlWriteBuffer{nullptr, 0};
    record->post_perform = nullptr;
    // The libcurl reset also clears the private pointer, which is why the record was looked up
    // first and is attached again here. The caller's bytes survive.
    curl_easy_setopt(handle, CURLOPT_PRIVATE, record);
}

void commcurl_easy_cleanup(CURL *handle) {
    if (handle == nullptr) return;
    // Has to be read before the handle is destroyed, as the pointer is kept inside it.
    CommCurlPrivate *record = recordOf(handle);
    curl_easy_cleanup(handle);
    if (record != nullptr) commcurl_free(record->buffer.data);  // a body nobody took
    commcurl_free(record);
}

CURLcode commcurl_easy_perform(CURL *handle) {
    CommCurlPrivate *record = recordOf(handle);
    if (record == nullptr) return CURLE_BAD_FUNCTION_ARGUMENT;
    CURLcode result = curl_easy_perform(handle);
    for (CommCurlPostPerformFn next = record->post_perform; next != nullptr;) {
        // Each function receives the same transfer result and returns the address of a slot,
        // because a C++ function type cannot return itself. The slot is read after the function
        // has returned, so it must not be one of its local variables. A null address and a null
        // slot both end the chain.
        auto *slot = static_cast<CommCurlPostPerformFn *>(next(handle, result));
        next = slot != nullptr ? *slot : nullptr;
    }
    return result;
}

// These wrappers fix the argument type: curl_easy_setopt is variadic and would take an int where
// libcurl reads a long.
CURLcode commcurl_easy_setopt_long(CURL *handle, CURLoption option, long value) {
    return curl_easy_setopt(handle, option, value);
}
CURLcode commcurl_easy_setopt_charptr(CURL *handle, CURLoption option, char *value) {
    return curl_easy_setopt(handle, option, value);
}
CURLcode commcurl_easy_setopt_constcharptr(CURL *handle, CURLoption option, const char *value) {
    return curl_easy_setopt(handle, option, value);
}
CURLcode commcurl_easy_setopt_writefunction(CURL *handle, curl_write_callback function) {
    return curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, function);
}
CURLcode commcurl_easy_setopt_writedata(CURL *handle, void *data) {
    return curl_easy_setopt(handle, CURLOPT_WRITEDATA, data);
}
CURLcode commcurl_easy_setopt_debugfunction(CURL *handle, curl_debug_callback function) {
    return curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, function);
}
CURLcode commcurl_easy_setopt_private(CURL *handle, void *data) {
    return curl_easy_setopt(handle, CURLOPT_PRIVATE, data);
}

CURLcode commcurl_easy_setopt_writefunction_buffer(CURL *handle) {
    CommCurlPrivate *record = recordOf(handle);
    if (record == nullptr) return CURLE_BAD_FUNCTION_ARGUMENT;
    record->buffer = CommCurlWriteBuffer{nullptr, 0};
    // Libcurl keeps this address, so the record must not move while the handle lives. The callback
    // is installed only if this succeeds, since it relies on the pointer being a buffer.
    CURLcode result = curl_easy_setopt(handle, CURLOPT_WRITEDATA, &record->buffer);
    if (result != CURLE_OK) return result;
    return curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
}

CURLcode commcurl_easy_setopt_private_postperformfunction(CURL *handle, CommCurlPostPerformFn function) {
    CommCurlPrivate *record = recordOf(handle);
    if (record == nullptr) return CURLE_BAD_FUNCTION_ARGUMENT;
    record->post_perform = function;
    return CURLE_OK;
}

// A result of 0 can mean a real zero or a failed query; callers cannot tell them apart.
double commcurl_easy_getinfo_double(CURL *handle, CURLINFO info) {
    double value = 0;
    return handle != nullptr && curl_easy_getinfo(handle, info, &value) == CURLE_OK ? value : 0;
}
long commcurl_easy_getinfo_long(CURL *handle, CURLINFO info) {
    long value = 0;
    return handle != nullptr && curl_easy_getinfo(handle, info, &value) == CURLE_OK ? value : 0;
}
// The text remains libcurl's property and must not be freed by the caller.
const char *commcurl_easy_getinfo_constcharptr(CURL *handle, CURLINFO info) {
    const char *value = nullptr;
    return handle != nullptr && curl_easy_getinfo(handle, info, &value) == CURLE_OK ? value : nullptr;
}

// With no extra bytes requested at init, the address is still non-null but there is no room behind
// it.
void *commcurl_easy_getinfo_private(CURL *handle) {
    CommCurlPrivate *record = recordOf(handle);
    return record != nullptr ? record->caller : nullptr;
}
// Returns the live buffer, not a copy. Whoever takes over data must set it to null there, or
// cleanup frees it too.
CommCurlWriteBuffer *commcurl_easy_getinfo_private_writedata(CURL *handle) {
    CommCurlPrivate *record = recordOf(handle);
    return record != nullptr ? &record->buffer : nullptr;
}
CommCurlPostPerformFn commcurl_easy_getinfo_private_postperformfunction(CURL *handle) {
    CommCurlPrivate *record = recordOf(handle);
    return record != nullptr ? record->post_perform : nullptr;
}

}  // extern "C"
