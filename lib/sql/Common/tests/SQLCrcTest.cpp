// calc_crc against zlib's crc32 as the oracle, including continuation from a seed.
#include "sql/Common/SQLCrc.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

// Checks calc_crc against a known check value, then against zlib on pseudo-random buffers, both
// whole and split in two.
TEST(CalcCrc, CheckValueAndEmptyInput) {
    const unsigned char digits[] = "123456789";
    EXPECT_EQ(calc_crc(0, digits, 9), 0xCBF43926u);
    EXPECT_EQ(calc_crc(0x12345678u, digits, 0), 0x12345678u);
}

TEST(CalcCrc, MatchesZlibOnRandomInputsAndContinuesAcrossParts) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int size : {1, 2, 3, 15, 16, 255, 256, 1000, 4096}) {
        std::vector<unsigned char> bytes(size);
        for (auto &b : bytes) b = static_cast<unsigned char>(random());
        const unsigned whole = calc_crc(0, bytes.data(), size);
        EXPECT_EQ(whole, crc32(0, bytes.data(), size)) << size;
        // Size 15 splits into 7 and 8 bytes; size 1 gives an empty first part, which must pass the
        // seed on unchanged.
        const int half = size / 2;
        EXPECT_EQ(calc_crc(calc_crc(0, bytes.data(), half), bytes.data() + half, size - half), whole) << size;
        EXPECT_EQ(calc_crc(0xDEADBEEFu, bytes.data(), size), crc32(0xDEADBEEFu, bytes.data(), size)) << size;
    }
}
