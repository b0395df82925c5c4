// Fixed-width big-endian fields and NUL-terminated strings on streams: the byte layout of
// the driver protocol, the file-server protocol and the query processor's messages.
#include <cerrno>
#include <cstring>

#include "al_1/stream_internal.h"

namespace {

// Byte by byte, for a value that straddles the end of the buffered data.
bool read_bytes(Stream *s, unsigned char *out, int count) {
    for (int i = 0; i < count; ++i) {
        int c = sgetc(s);
        if (c == -1) {
            // A value cut short is an error the caller must see, never a made-up value.
            s->flags |= SF_ERROR;
            errno = ENODATA;
            return false;
        }
        out[i] = static_cast<unsigned char>(c);
    }
    return true;
}

// A value that does not fit in the room left goes through the block writer.
int write_bytes(Stream *s, const unsigned char *bytes, int count) {
    return swrite_blok(bytes, count, s) == count ? 0 : -1;
}

// Slow paths out of line, so that the fast paths need no stack frame.
template <typename T>
__attribute__((noinline)) bool put_field_slowly(Stream *s, T be) {
    return write_bytes(s, reinterpret_cast<unsigned char *>(&be), sizeof(T)) == 0;
}

template <typename T>
__attribute__((noinline)) bool take_field_slowly(Stream *s, T &be) {
    return read_bytes(s, reinterpret_cast<unsigned char *>(&be), sizeof(T));
}

// A field of type T straight from or into the buffer when it is all there, else the slow
// path. Room or data left is only ever non-zero in the matching buffer state.
template <typename T>
bool put_field(Stream *s, T be) {
    if (s->write_left >= static_cast<int>(sizeof(T))) {
        unsigned char *cur = s->cur;
        memcpy(cur, &be, sizeof(T));
        s->cur = cur + sizeof(T);
        s->write_left -= static_cast<int>(sizeof(T));
        return true;
    }
    return put_field_slowly(s, be);
}

template <typename T>
bool take_field(Stream *s, T &be) {
    if (s->read_left >= static_cast<int>(sizeof(T))) {
        unsigned char *cur = s->cur;
        memcpy(&be, cur, sizeof(T));
        s->cur = cur + sizeof(T);
        s->read_left -= static_cast<int>(sizeof(T));
        return true;
    }
    return take_field_slowly(s, be);
}

}  // namespace

extern "C" int w_short(Stream *stream, int value) {
    return put_field(stream, __builtin_bswap16(static_cast<uint16_t>(value))) ? 0 : -1;
}

extern "C" int w_bu4(Stream *stream, uint32_t value) { return put_field(stream, __builtin_bswap32(value)) ? 0 : -1; }

extern "C" int r_short(Stream *stream) {
    uint16_t be;
    return take_field(stream, be) ? __builtin_bswap16(be) : -1;
}

extern "C" int32_t r_long(Stream *stream) {
    uint32_t be;
    return take_field(stream, be) ? static_cast<int32_t>(__builtin_bswap32(be)) : -1;
}

extern "C" int r_string_n(Stream *stream, char *buffer, int size) {
    int stored = 0;
    for (;;) {
        int c = sgetc(stream);
        if (c == -1) {
            if (size > 0) buffer[stored] = '\0';
            return -1;
        }
        if (c == 0) break;
        if (stored < size - 1) buffer[stored++] = static_cast<char>(c);
    }
    if (size > 0) buffer[stored] = '\0';
    return stored;
}
