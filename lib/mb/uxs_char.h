// Reading one UXS character: the helpers every string walker of lib/mb shares.
#pragma once

#include <cstddef>

#include "mb/uxs.h"

namespace uxs {

// Length of the character at p: 1 or 4; 0 at the terminator and for a four-byte
// character with a zero among its further bytes (read like a terminator). Reads no byte
// beyond limit bytes; a four-byte character cut off by the limit gives -1.
inline int charLength(const unsigned char *p, size_t limit) {
    if (limit == 0 || *p == 0) return 0;
    if (*p != UXS_LEAD_BYTE) return 1;
    for (size_t i = 1; i < 4; ++i) {
        if (i >= limit) return -1;
        if (p[i] == 0) return 0;
    }
    return 4;
}

// A lead byte followed by a zero within its three further bytes.
inline bool isBrokenLead(const unsigned char *p, size_t limit) {
    return limit > 0 && *p == UXS_LEAD_BYTE && charLength(p, limit) == 0;
}

inline UxsWideChar wideValue(const unsigned char *p, int length) {
    if (length == 1) return *p;
    return static_cast<UxsWideChar>(p[0]) << 24 | static_cast<UxsWideChar>(p[1]) << 16 |
           static_cast<UxsWideChar>(p[2]) << 8 | p[3];
}

constexpr size_t kNoLimit = static_cast<size_t>(-1);

}  // namespace uxs
