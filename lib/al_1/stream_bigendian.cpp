// Fixed-width big-endian fields and NUL-terminated strings on streams: the byte layout of
// the driver protocol, the file-server protocol and the query processor's messages.
#include <cerrno>

#include "al_1/stream_internal.h"

namespace {

// Takes count bytes from the buffer when they are all there, else byte by byte.
bool read_bytes(Stream *s, unsigned char *out, int count) {
    if ((s->flags & SF_HAS_READ_DATA) && s->read_left >= count) {
        for (int i = 0; i < count; ++i) out[i] = s->cur[i];
        s->cur += count;
        s->read_left -= count;
        return true;
    }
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

int write_bytes(Stream *s, const unsigned char *bytes, int count) {
    if ((s->flags & SF_HAS_WRITE_DATA) && s->write_left >= count) {
        for (int i = 0; i < count; ++i) s->cur[i] = bytes[i];
        s->cur += count;
        s->write_left -= count;
        return 0;
    }
    return swrite_blok(bytes, count, s) == count ? 0 : -1;
}

}  // namespace

extern "C" int w_short(Stream *stream, int value) {
    unsigned char b[2] = {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    return write_bytes(stream, b, 2);
}

extern "C" int w_bu4(Stream *stream, uint32_t value) {
    unsigned char b[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                          static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    return write_bytes(stream, b, 4);
}

extern "C" int r_short(Stream *stream) {
    unsigned char b[2];
    if (!read_bytes(stream, b, 2)) return -1;
    return (b[0] << 8) | b[1];
}

extern "C" int32_t r_long(Stream *stream) {
    unsigned char b[4];
    if (!read_bytes(stream, b, 4)) return -1;
    return static_cast<int32_t>((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]);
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
