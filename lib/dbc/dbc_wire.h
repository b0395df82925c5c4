// Field writers and bounded field readers of the driver protocol. A reader that meets the
// end of the answer, or a value beyond its bound, reports the broken answer once: kfx_errno
// 522 and the lost-connection path (which ends the process unless errors are tolerated).
#pragma once

#include <cstdint>

struct Stream;

namespace dbc_wire {

bool put_u8(Stream *s, int value);
bool put_u16(Stream *s, int value);
bool put_u32(Stream *s, uint32_t value);
// The text and its NUL.
bool put_string(Stream *s, const char *text);
bool put_bytes(Stream *s, const void *bytes, long length);

// Each returns false after reporting the broken answer.
bool get_u8(Stream *s, int *value);
bool get_u16(Stream *s, int *value);  // 0..65535
bool get_u32(Stream *s, uint32_t *value);
bool get_i32(Stream *s, int *value);
bool get_bytes(Stream *s, void *out, long length);
// A NUL-terminated text of at most max characters into out (max + 1 bytes).
bool get_string(Stream *s, char *out, int max, const char *what);
// A length or count from the driver: within 0..max, else the broken answer.
bool check_bound(Stream *s, long value, long max, const char *what);
// Reports the broken answer; returns -1.
int broken(Stream *s, const char *what);

// The missing-dictionary list of a 513 answer (u32 n, n entries of 10 bytes) into buffer of
// size bytes in its wire form; false when it does not fit (broken answer) or is cut off.
bool get_dd_list(Stream *s, unsigned char *buffer, int size);
// The same, but with cut a longer list keeps the entries that fit and takes the rest off
// the channel.
bool get_dd_list_cut(Stream *s, unsigned char *buffer, int size, bool cut);

}  // namespace dbc_wire
