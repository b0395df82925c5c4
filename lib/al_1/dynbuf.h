// A growable byte buffer, and a line reader that fills one from a stream.
#pragma once

#include "al_1/stream.h"

struct dynbuf {
    int capacity;
    int length;
    char *buffer;
};

extern "C" {

// A buffer of the given capacity (> 0), or null.
dynbuf *dynbuf_create(int capacity);
void dynbuf_destroy(dynbuf *buf);
void dynbuf_reset(dynbuf *buf);
// Appends a byte, growing the buffer when full; 0, or -1 when growing fails.
int dynbuf_add(dynbuf *buf, int byte);
int dynbuf_get_size(const dynbuf *buf);
char *dynbuf_get_buf(const dynbuf *buf);
// Appends the next line of the stream without its LF or CR LF, then a NUL. Returns -1 when
// the stream is in error, or at its end with nothing read; else 0.
int dynbuf_sgets(Stream *stream, dynbuf *buf);

}  // extern "C"
