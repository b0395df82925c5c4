// Table-driven CRC-32: one table lookup per byte.
#include "sql/Common/SQLCrc.h"

#include <array>
#include <cstdint>

namespace {
constexpr std::array<uint32_t, 256> makeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // Works from the low bit up, which is why the CRC-32 polynomial appears in its
        // bit-reversed form.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = makeTable();
}  // namespace

unsigned calc_crc(unsigned seed, const unsigned char *bytes, int count) {
    if (count <= 0) return seed;
    // Undoes the final inversion of an earlier call, so a result can seed the next block.
    uint32_t c = ~static_cast<uint32_t>(seed);
    for (int i = 0; i < count; ++i) c = kCrcTable[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}
