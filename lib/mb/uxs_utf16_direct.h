// UXS text of the common UTF-T kinds (ASCII bytes and four-byte UTF-T forms) turned into
// UTF-16 in one pass, for comparisons that hand whole strings to ICU. Anything else is left
// to the converter library's iterator, which reports what it meets.
#pragma once

#include <cstdint>

namespace uxs {

// Decodes at most `length` bytes of `s` (-1: up to the terminator; a NUL always ends the
// text) into `out`, which has room for `capacity` units. With `pad`, the result is filled
// with blanks to exactly `capacity` units, as the iterator's blank hold-back and padding
// do. Returns the number of units, or -1 when the text holds anything but ASCII and
// faultless UTF-T characters, or does not fit.
int utf16Direct(const unsigned char *s, int length, bool pad, uint16_t *out, int capacity);

// The bytes of the identical start of two texts (`la`, `lb` their lengths up to any NUL)
// that a root-collation comparison can leave out: it ends before a character, in both
// texts, that no contraction, prefix mapping or combining sequence reaches back from (ASCII
// or a CJK unified ideograph), or before the end. -1 when a character in the identical start
// is one the one-pass decoding refuses, so the iterator must see it.
int collationSafePrefix(const unsigned char *a, const unsigned char *b, int la, int lb);

}  // namespace uxs
