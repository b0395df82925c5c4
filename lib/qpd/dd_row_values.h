// Integers in a row: 16 and 32 bits, most significant byte first on every platform.
#pragma once

#include <cstdint>

// Goes byte by byte, so the address needs no alignment. The put side keeps only the low 16 or 32
// bits of the long: -1 is stored as FF FF and dd_get16 reads it back as -1.
inline int16_t dd_get16(const unsigned char *p) { return static_cast<int16_t>(p[0] << 8 | p[1]); }

inline int32_t dd_get32(const unsigned char *p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 8 | p[3]);
}

inline void dd_put16(unsigned char *p, long v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

inline void dd_put32(unsigned char *p, long v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (24 - 8 * i));
}
