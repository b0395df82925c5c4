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

}  // namespace

// Each primitive takes its bytes straight from or into the buffer when they are all there.
extern "C" int w_short(Stream *stream, int value) {
    uint16_t be = __builtin_bswap16(static_cast<uint16_t>(value));
    if ((stream->flags & SF_HAS_WRITE_DATA) && stream->write_left >= 2) {
        unsigned char *cur = stream->cur;
        memcpy(cur, &be, 2);
        stream->cur = cur + 2;
        stream->write_left -= 2;
        return 0;
    }
    return write_bytes(stream, reinterpret_cast<unsigned char *>(&be), 2);
}

extern "C" int w_bu4(Stream *stream, uint32_t value) {
    uint32_t be = __builtin_bswap32(value);
    if ((stream->flags & SF_HAS_WRITE_DATA) && stream->write_left >= 4) {
        unsigned char *cur = stream->cur;
        memcpy(cur, &be, 4);
        stream->cur = cur + 4;
        stream->write_left -= 4;
        return 0;
    }
    return write_bytes(stream, reinterpret_cast<unsigned char *>(&be), 4);
}

extern "C" int r_short(Stream *stream) {
    uint16_t be;
    if ((stream->flags & SF_HAS_READ_DATA) && stream->read_left >= 2) {
        unsigned char *cur = stream->cur;
        memcpy(&be, cur, 2);
        stream->cur = cur + 2;
        stream->read_left -= 2;
    } else if (!read_bytes(stream, reinterpret_cast<unsigned char *>(&be), 2)) {
        return -1;
    }
    return __builtin_bswap16(be);
}

extern "C" int32_t r_long(Stream *stream) {
    uint32_t be;
    if ((stream->flags & SF_HAS_READ_DATA) && stream->read_left >= 4) {
        unsigned char *cur = stream->cur;
        memcpy(&be, cur, 4);
        stream->cur = cur + 4;
        stream->read_left -= 4;
    } else if (!read_bytes(stream, reinterpret_cast<unsigned char *>(&be), 4)) {
        return -1;
    }
    return static_cast<int32_t>(__builtin_bswap32(be));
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
