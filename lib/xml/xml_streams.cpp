// Two streams over memory buffers: a plain one, and a smart one whose writes never fail
// and count what does not fit.
#include <cstring>

#include "xml/xml.h"

namespace {

// Backs an XmlStream with a caller's memory buffer. Both function tables share take, give and
// moveTo, which keep remaining equal to the distance from current to the end, so that copies stop
// there. The plain stream reports the bytes it really moved, while the smart one reports each
// write as complete and adds its full length to count. xmlInitBufferStream must run first, as it
// picks the table and sets the fields.
XmlBufferStream *self(XmlStream *stream) { return reinterpret_cast<XmlBufferStream *>(stream); }

long take(XmlBufferStream *s, void *buffer, long count) {
    long n = count < s->remaining ? count : s->remaining;
    if (n <= 0) return 0;
    std::memcpy(buffer, s->current, static_cast<std::size_t>(n));
    s->current += n;
    s->remaining -= n;
    return n;
}

long give(XmlBufferStream *s, const void *bytes, long count) {
    long n = count < s->remaining ? count : s->remaining;
    if (n <= 0) return 0;
    std::memcpy(s->current, bytes, static_cast<std::size_t>(n));
    s->current += n;
    s->remaining -= n;
    return n;
}

long moveTo(XmlBufferStream *s, long position) {
    // Clamped to 0..size: with size 100, position 150 lands at 100 and -5 at 0.
    long at = position < 0 ? 0 : position < s->size ? position : s->size;
    s->current = s->start + at;
    s->remaining = s->size - at;
    return at;
}

long plainRead(XmlStream *st, void *b, long n) { return take(self(st), b, n); }
long plainWrite(XmlStream *st, const void *b, long n) { return give(self(st), b, n); }
long plainTell(XmlStream *st) { return self(st)->current - self(st)->start; }
long plainSeek(XmlStream *st, long p) { return moveTo(self(st), p); }
int binaryCompatible(XmlStream *) { return 1; }

long smartRead(XmlStream *st, void *b, long n) {
    long got = take(self(st), b, n);
    self(st)->count += got;
    return got;
}
long smartWrite(XmlStream *st, const void *b, long n) {
    give(self(st), b, n);
    // Adds n, not what was stored: three writes of 40 bytes into 100 store 40, 40 and 20 and leave
    // count at 120.
    self(st)->count += n;
    return n;
}
long smartTell(XmlStream *st) { return self(st)->count; }
// count takes the clamped position, so a seek drops any overflow counted before.
long smartSeek(XmlStream *st, long p) { return self(st)->count = moveTo(self(st), p); }

}  // namespace

extern "C" {

const XmlStreamFunctions gXmlBufferStream_FunctionTable = {plainRead, plainWrite, plainTell, plainSeek,
                                                           binaryCompatible};
const XmlStreamFunctions gXmlSmartBufferStream_FunctionTable = {smartRead, smartWrite, smartTell, smartSeek,
                                                                binaryCompatible};

void xmlInitBufferStream(XmlBufferStream *stream, char *buffer, long size, int smart) {
    stream->functions = smart ? &gXmlSmartBufferStream_FunctionTable : &gXmlBufferStream_FunctionTable;
    stream->current = buffer;
    stream->start = buffer;
    stream->size = size < 0 ? 0 : size;
    stream->remaining = stream->size;
    stream->count = 0;
}

}  // extern "C"
