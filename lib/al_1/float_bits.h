// Reading and writing the bit patterns of floating-point values in a given byte order.
#pragma once

#include <cstdint>

#include "al_1/float_forms.h"

namespace float_bits {

inline uint64_t load_be64(const unsigned char *p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}
inline void store_be64(unsigned char *p, uint64_t v) {
    for (int i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<unsigned char>(v);
}
inline uint32_t load_be32(const unsigned char *p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline void store_be32(unsigned char *p, uint32_t v) {
    for (int i = 3; i >= 0; --i, v >>= 8) p[i] = static_cast<unsigned char>(v);
}

// Every form is big-endian except little-endian IEEE.
inline uint64_t load64(const unsigned char *p, int form) {
    if (form != FLOAT_IEEE_LITTLE) return load_be64(p);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
inline void store64(unsigned char *p, uint64_t v, int form) {
    if (form != FLOAT_IEEE_LITTLE) return store_be64(p, v);
    for (int i = 0; i < 8; ++i, v >>= 8) p[i] = static_cast<unsigned char>(v);
}
inline uint32_t load32(const unsigned char *p, int form) {
    if (form != FLOAT_IEEE_LITTLE) return load_be32(p);
    return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}
inline void store32(unsigned char *p, uint32_t v, int form) {
    if (form != FLOAT_IEEE_LITTLE) return store_be32(p, v);
    for (int i = 0; i < 4; ++i, v >>= 8) p[i] = static_cast<unsigned char>(v);
}

// Logs a conversion fault under the keyword "FPE" and raises SIGFPE; returns when the signal does.
void conversion_fault(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace float_bits
