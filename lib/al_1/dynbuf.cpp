// The growable byte buffer: small buffers grow fast, large ones by about 1.3.
#include "al_1/dynbuf.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

#include "al_1/mal.h"

namespace {

// Keeps bytes in a block that is replaced by a larger one when full. The header and the data are
// separate allocations owned by the buffer, so a pointer from dynbuf_get_buf holds only until an
// append makes the buffer grow or it is destroyed. dynbuf_sgets appends through dynbuf_add, so
// callers reset the buffer between lines to get each one alone.
constexpr int kBlockFlags = MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO;

}  // namespace

extern "C" {

dynbuf *dynbuf_create(int capacity) {
    if (capacity <= 0) return nullptr;
    auto *buf = static_cast<dynbuf *>(mal_allocater(sizeof(dynbuf), kBlockFlags));
    if (buf == nullptr) return nullptr;
    buf->buffer = static_cast<char *>(mal_allocater(capacity, kBlockFlags));
    if (buf->buffer == nullptr) {
        mal_free(buf);
        return nullptr;
    }
    buf->capacity = capacity;
    return buf;
}

void dynbuf_destroy(dynbuf *buf) {
    if (buf == nullptr) return;
    mal_free(buf->buffer);
    mal_free(buf);
}

void dynbuf_reset(dynbuf *buf) { buf->length = 0; }

int dynbuf_add(dynbuf *buf, int byte) {
    if (buf == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (buf->length >= buf->capacity) {
        // The division is on integers: capacity 10 gives 1.3 to the 6th and grows to 48, capacity
        // 100 gives 1.3 once and grows to 130.
        double grown = buf->capacity * std::pow(1.3, 100 / (buf->capacity + 10) + 1);
        // Checked before the cast, since converting a double beyond int's range is undefined.
        if (grown >= INT_MAX) {
            errno = ENOMEM;
            return -1;
        }
        int capacity = static_cast<int>(grown);
        auto *bigger = static_cast<char *>(mal_allocater(capacity, kBlockFlags));
        if (bigger == nullptr) return -1;
        memcpy(bigger, buf->buffer, static_cast<size_t>(buf->length));
        mal_free(buf->buffer);
        buf->buffer = bigger;
        buf->capacity = capacity;
    }
    buf->buffer[buf->length++] = static_cast<char>(byte);
    return 0;
}

int dynbuf_get_size(const dynbuf *buf) { return buf->length; }

char *dynbuf_get_buf(const dynbuf *buf) { return buf->buffer; }

int dynbuf_sgets(Stream *stream, dynbuf *buf) {
    if (stream == nullptr || buf == nullptr || (stream->flags & (SF_EOF | SF_ERROR))) return -1;
    bool read_any = false;
    int c = sgetc(stream);
    while (c != -1) {
        read_any = true;
        if (c == '\n') break;
        // One character of lookahead tells CR LF from a lone CR: 'a', CR, LF, 'b' stores "a" and
        // leaves 'b' unread.
        int next = sgetc(stream);
        if (c == '\r' && next == '\n') break;
        // a CR alone is kept, and the character after it is looked at again
        if (dynbuf_add(buf, c) != 0) return -1;
        c = next;
    }
    // The NUL counts in dynbuf_get_size.
    if (dynbuf_add(buf, '\0') != 0) return -1;
    if ((stream->flags & SF_ERROR) || (c == -1 && !read_any)) return -1;
    return 0;
}

}  // extern "C"
