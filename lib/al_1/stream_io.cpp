// Buffered reading, writing, flushing and positioning of streams.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "al_1/assertion.h"
#include "al_1/log.h"
#include "al_1/stream_internal.h"

namespace {

// Marks the outcome of a read function call that delivered nothing.
void note_read_end(Stream *s, long n) { s->flags |= n == 0 ? SF_EOF : SF_ERROR; }

// Reads until length bytes are there, the end of the stream or an error; the count read.
long read_fully(Stream *s, unsigned char *into, long length) {
    long got = 0;
    // A short read is not the end, so the loop asks again for the remainder. After an end or error
    // the bytes already read still count, and SF_EOF or SF_ERROR tells why there are fewer.
    while (got < length) {
        long n = s->read_fn(s->handle, into + got, length - got);
        if (n <= 0) {
            note_read_end(s, n);
            break;
        }
        got += n;
        // pos follows the handle, not the reader: while read data is buffered, the caller's
        // logical offset is pos - read_left.
        s->pos += n;
    }
    return got;
}

// Before writing into a buffer that holds read data, the handle goes back to the logical offset.
int leave_read_state(Stream *s) {
    if (!(s->flags & SF_HAS_READ_DATA)) return 0;
    if (s->read_left > 0) {
        // With pos 4096 and 96 bytes unread the logical offset is 4000. Without the seek, written
        // data would land at 4096 instead of right after the last byte consumed. With nothing
        // unread the two offsets agree, so even a stream that cannot seek may switch to writing.
        long logical = s->pos - s->read_left;
        if (!s->seek_fn || s->seek_fn(s->handle, logical, 0) < 0) {
            if (!s->seek_fn) errno = ESPIPE;
            s->flags |= SF_ERROR;
            return -1;
        }
        s->pos = logical;
    }
    stream_reset_buffer(s);
    return 0;
}

// Makes the buffer ready to take written data.
bool enter_write_state(Stream *s) {
    if (leave_read_state(s) != 0 || !stream_ensure_buffer(s)) return false;
    // Only a fresh entry sets the room. With the mark already set, cur and write_left describe
    // pending bytes and must stay.
    if (!(s->flags & SF_HAS_WRITE_DATA)) {
        s->cur = s->base;
        s->write_left = s->buf_size;
        s->flags |= SF_HAS_WRITE_DATA;
    }
    return true;
}

void store(Stream *s, const void *data, long length) {
    // Written data stays inside the buffer: callers flush before it is full.
    AL_CHECK(length <= s->write_left && s->cur + length <= s->base + s->buf_size);
    memcpy(s->cur, data, static_cast<size_t>(length));
    s->cur += length;
    s->write_left -= static_cast<int>(length);
}

bool flush_after_byte(Stream *s, int byte) {
    // SF_UNBUFFERED_OUT still uses the buffer but empties it after each single byte;
    // SF_LINE_BUFFERED does so after a newline.
    if ((s->flags & SF_UNBUFFERED_OUT) || ((s->flags & SF_LINE_BUFFERED) && byte == '\n'))
        return stream_flush_output(s) == 0;
    return true;
}

}  // namespace

long stream_write_fully(Stream *s, const void *data, long length) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    long done = 0;
    while (done < length) {
        long n = s->write_fn ? s->write_fn(s->handle, p + done, length - done) : -1;
        // A write that takes 0 bytes counts as a failure, since repeating it could loop forever.
        if (n <= 0) {
            if (n == 0 || !s->write_fn) errno = EIO;
            s->flags |= SF_ERROR;
            return -1;
        }
        done += n;
    }
    s->pos += done;
    return length;
}

int stream_flush_output(Stream *s) {
    if (!(s->flags & SF_HAS_WRITE_DATA)) return 0;
    long pending = s->cur - s->base;
    int rc = 0;
    if (pending > 0 && stream_write_fully(s, s->base, pending) < 0) {
        LOG_MESG("strm", LOG_DEST_FILE | LOG_WITH_ERRNO, "sflush(): write error\n");
        rc = -1;
    }
    // Resetting after a failure too clears the write mark, so sclose does not send the same bytes
    // again. It also leaves write_left at 0, which takes the next sputc through _sflsbuf and back
    // into the write state.
    stream_reset_buffer(s);
    return rc;
}

extern "C" int sflush(Stream *stream) {
    if (!(stream->flags & SF_WRITE)) return stream_bad_direction(stream);
    if (stream->flags & SF_HAS_WRITE_DATA) return stream_flush_output(stream);
    if (stream->flags & SF_HAS_READ_DATA) {
        // Unread data is given back to the handle when it can be; otherwise it is kept.
        if (stream->read_left == 0)
            stream_reset_buffer(stream);
        else if (stream->seek_fn && !(stream->flags & SF_IPC_CHANNEL))
            leave_read_state(stream);
    }
    return 0;
}

extern "C" int _sfilbuf(Stream *stream) {
    if (!(stream->flags & SF_READ)) return stream_bad_direction(stream);
    if (stream->read_left > 0) {
        --stream->read_left;
        return *stream->cur++;
    }
    // Both directions share one buffer, so pending output must leave before it is refilled.
    if ((stream->flags & SF_HAS_WRITE_DATA) && stream_flush_output(stream) != 0) return -1;
    if (stream->buf_size <= 0) {
        unsigned char byte;
        return read_fully(stream, &byte, 1) == 1 ? byte : -1;
    }
    if (!stream_ensure_buffer(stream)) return -1;
    stream_reset_buffer(stream);
    // One read call is enough, however short, so data from a slow source is passed on without
    // waiting for a full buffer.
    long n = stream->read_fn(stream->handle, stream->base, stream->buf_size);
    if (n <= 0) {
        note_read_end(stream, n);
        return -1;
    }
    stream->pos += n;
    AL_CHECK(n <= stream->buf_size);  // a read function never delivers more than it was asked
    stream->flags |= SF_HAS_READ_DATA;
    stream->cur = stream->base + 1;
    // The first byte is returned at once: a read of 100 bytes leaves 99.
    stream->read_left = static_cast<int>(n - 1);
    return stream->base[0];
}

extern "C" int _sflsbuf(int byte, Stream *stream) {
    if (!(stream->flags & SF_WRITE)) return stream_bad_direction(stream);
    unsigned char c = static_cast<unsigned char>(byte);
    if (stream->buf_size <= 0) return stream_write_fully(stream, &c, 1) == 1 ? c : -1;
    if (!enter_write_state(stream)) return -1;
    if (stream->write_left == 0) {
        // The flush clears the write mark and the room, so the write state must be entered again
        // before the byte is stored.
        if (stream_flush_output(stream) != 0 || !enter_write_state(stream)) return -1;
    }
    store(stream, &c, 1);
    return flush_after_byte(stream, c) ? c : -1;
}

extern "C" int sgetc(Stream *stream) {
    if (stream->read_left > 0) {
        --stream->read_left;
        // The byte is unsigned, so 0xFF comes back as 255 and cannot be mistaken for the -1 of an
        // end or error.
        return *stream->cur++;
    }
    return _sfilbuf(stream);
}

extern "C" int sputc(int byte, Stream *stream) {
    if (stream->write_left > 0) {
        unsigned char c = static_cast<unsigned char>(byte);
        *stream->cur++ = c;
        // Filling the last free place does not flush by itself; the next byte finds write_left at
        // 0 and _sflsbuf empties the buffer.
        --stream->write_left;
        return flush_after_byte(stream, c) ? c : -1;
    }
    return _sflsbuf(byte, stream);
}

extern "C" int sungetc(int byte, Stream *stream) {
    if (byte == -1) return -1;
    if (stream->buf_size <= 0) return -1;
    if (!(stream->flags & SF_HAS_READ_DATA)) return byte;
    // A byte is pushed back over the one before cur, so no more can go back than were taken from
    // this buffer.
    if (!stream->base || stream->cur == stream->base) return -1;
    *--stream->cur = static_cast<unsigned char>(byte);
    ++stream->read_left;
    return byte;
}

extern "C" long sread_blok(void *buffer, long length, Stream *stream) {
    if (!(stream->flags & SF_READ)) return stream_bad_direction(stream);
    if (length <= 0) return 0;
    unsigned char *out = static_cast<unsigned char *>(buffer);
    if (stream->buf_size <= 0) return read_fully(stream, out, length);
    if ((stream->flags & SF_HAS_WRITE_DATA) && stream_flush_output(stream) != 0) return -1;
    long done = 0;
    if ((stream->flags & SF_HAS_READ_DATA) && stream->read_left > 0) {
        done = std::min<long>(length, stream->read_left);
        memcpy(out, stream->cur, static_cast<size_t>(done));
        stream->cur += done;
        stream->read_left -= static_cast<int>(done);
        if (done == length) return done;
    }
    // Whole multiples of the buffer size go straight to the caller's memory and only the tail
    // passes through the buffer. With 4096-byte buffers, 10000 bytes wanted and 1000 buffered,
    // 9000 remain: 8192 are read directly and 808 through the buffer.
    long whole = (length - done) / stream->buf_size * stream->buf_size;
    if (whole > 0) {
        // The buffer no longer describes the data around the offset once reads bypass it.
        stream_reset_buffer(stream);
        long got = read_fully(stream, out + done, whole);
        done += got;
        if (got < whole) return done;
    }
    long rest = length - done;
    if (rest == 0) return done;
    if (!stream_ensure_buffer(stream)) return done;
    stream_reset_buffer(stream);
    long got = 0;
    while (got < rest) {
        // Each call offers all the space left, so more than the tail may arrive. If 808 bytes are
        // needed and 4096 come, the other 3288 stay for the next read.
        long n = stream->read_fn(stream->handle, stream->base + got, stream->buf_size - got);
        if (n <= 0) {
            note_read_end(stream, n);
            break;
        }
        got += n;
        stream->pos += n;
    }
    long take = std::min(got, rest);
    memcpy(out + done, stream->base, static_cast<size_t>(take));
    if (got > 0) {
        stream->flags |= SF_HAS_READ_DATA;
        stream->cur = stream->base + take;
        stream->read_left = static_cast<int>(got - take);
    }
    return done + take;
}

extern "C" long swrite_blok(const void *data, long length, Stream *stream) {
    if (!(stream->flags & SF_WRITE)) return stream_bad_direction(stream);
    if (length <= 0) return 0;
    const unsigned char *in = static_cast<const unsigned char *>(data);
    if (stream->buf_size <= 0) return stream_write_fully(stream, in, length);
    if (!enter_write_state(stream)) return -1;
    if (length <= stream->write_left) {
        store(stream, in, length);
        return length;
    }
    long done = 0;
    // A partly filled buffer is topped up and flushed first to keep the bytes in order. With 1000
    // of 4096 bytes pending and 10000 to write, 3096 complete the buffer, 4096 are written
    // directly and 2808 are left in the buffer.
    if (stream->cur != stream->base) {
        done = stream->write_left;
        store(stream, in, done);
        if (stream_flush_output(stream) != 0) return -1;
    }
    long whole = (length - done) / stream->buf_size * stream->buf_size;
    if (whole > 0) {
        stream_reset_buffer(stream);
        if (stream_write_fully(stream, in + done, whole) < 0) return -1;
        done += whole;
    }
    if (done < length) {
        if (!enter_write_state(stream)) return -1;
        // The tail is shorter than the buffer, which is empty by now, so the check in store()
        // holds.
        store(stream, in + done, length - done);
    }
    return length;
}

extern "C" int sskip(Stream *stream, long count) {
    if (!(stream->flags & SF_READ)) return stream_bad_direction(stream);
    unsigned char scratch[4096];
    while (count > 0) {
        long step = std::min<long>(count, sizeof scratch);
        long got = sread_blok(scratch, step, stream);
        // Skipping reads the data, so it works without a seek function; a short read means the
        // stream ended or failed before count bytes.
        if (got < step) return -1;
        count -= got;
    }
    return 0;
}

extern "C" long sseek(Stream *stream, long offset, int origin) {
    if (stream->flags & SF_IPC_CHANNEL) {
        errno = ESPIPE;
        return -1;
    }
    if (origin < 0 || origin > 2) {
        errno = EINVAL;
        return -1;
    }
    // Flushing first brings the handle up to the logical offset, so origins 1 and 2 take the
    // pending bytes into account.
    if ((stream->flags & SF_HAS_WRITE_DATA) && stream_flush_output(stream) != 0) return -1;
    long target_fn_offset = offset;
    int target_fn_origin = origin;
    if (stream->flags & SF_HAS_READ_DATA) {
        long logical = stream->pos - stream->read_left;
        // The buffer covers data_start up to pos. With pos 4096, 100 bytes consumed and 3996 left,
        // data_start is 0 and logical is 100.
        long data_start = stream->pos - (stream->cur - stream->base) - stream->read_left;
        if (origin != 2) {
            long target = origin == 0 ? offset : logical + offset;
            // A target in that range, its end included, only moves cur and leaves the handle
            // alone.
            if (target >= data_start && target <= stream->pos) {
                stream->cur = stream->base + (target - data_start);
                stream->read_left = static_cast<int>(stream->pos - target);
                stream->flags &= ~(SF_EOF | SF_ERROR);
                return target;
            }
            // The handle is ahead of the caller by read_left, so a relative move is made absolute:
            // with pos 4096, 96 unread and offset 5000, the target is 9000, not 9096.
            if (origin == 1) {
                target_fn_offset = target;
                target_fn_origin = 0;
            }
        }
    }
    if (!stream->seek_fn) {
        errno = ESPIPE;
        stream->flags |= SF_ERROR;
        return -1;
    }
    long r = stream->seek_fn(stream->handle, target_fn_offset, target_fn_origin);
    if (r < 0) {
        stream->flags |= SF_ERROR;
        return -1;
    }
    // The seek function must return the new absolute offset, as pos is taken from it.
    stream->pos = r;
    stream_reset_buffer(stream);
    stream->flags &= ~(SF_EOF | SF_ERROR);
    return r;
}

extern "C" long stream_stell(Stream *stream, int direct) {
    if (stream->flags & SF_IPC_CHANNEL) {
        errno = ESPIPE;
        return -1;
    }
    if (direct || stream->buf_size <= 0) {
        if (!stream->seek_fn) {
            errno = ESPIPE;
            return -1;
        }
        // The handle's own offset ignores what is buffered, so it can differ from the logical one
        // computed below.
        return stream->seek_fn(stream->handle, 0, 1);
    }
    if (stream->flags & SF_HAS_READ_DATA) return stream->pos - stream->read_left;
    // Pending bytes are not in pos yet: pos 8192 with 10 bytes stored gives 8202.
    if (stream->flags & SF_HAS_WRITE_DATA) return stream->pos + (stream->cur - stream->base);
    return stream->pos;
}
