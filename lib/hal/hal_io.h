// Descriptor reads and writes that ride over interrupted calls and short writes.
#pragma once

extern "C" {

// One read: the count, 0 at end of file, -1 on error; an interrupted call is repeated.
long hal_read(int fd, void *buffer, long length);
// Writes all bytes unless a real error occurs: length, or -1 with errno.
long hal_write_all(int fd, const void *data, long length);

}  // extern "C"
