// Shared state and helpers of the stream layer's own files.
#pragma once

#include "al_1/stream.h"

// Buffer states: read_left is non-zero only with SF_HAS_READ_DATA, write_left only with
// SF_HAS_WRITE_DATA; the byte functions and primitives rely on this for their fast paths.

// The open-stream list, newest first.
extern Stream *stream_list;

// Gives a buffered stream its buffer, taking an idle one of the same size when there is one.
bool stream_ensure_buffer(Stream *s);
// Empties the buffer and clears the read and write marks.
void stream_reset_buffer(Stream *s);
// Writes all bytes through the stream's write function, riding over short writes: length or -1.
long stream_write_fully(Stream *s, const void *data, long length);
// Writes pending output; 0, or -1 after a write error (the pending data is dropped).
int stream_flush_output(Stream *s);
// Fails an operation on a stream not open for the direction asked.
int stream_bad_direction(Stream *s);
// True for streams whose handle is a descriptor of their own.
inline bool stream_has_own_fd(const Stream *s) { return (s->flags & SF_DESCRIPTORLESS) == 0; }
// True when the name names a file on another host.
bool stream_is_remote_name(const char *name);
// The first candidate of a name; false (errno EINVAL) when it gives none.
bool stream_first_candidate(const char *caller, const char *name, char *out, size_t size);
// Keeps a name as the last expanded file name.
void stream_remember_name(const char *name);
// The name as it may be shown: the password field of a credential-form name hidden.
const char *stream_shown_name(const char *name, char *out, size_t size);
