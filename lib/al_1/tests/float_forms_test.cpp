// Conversion between IEEE (both byte orders), NSK and IBM hexadecimal forms, in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <csignal>
#include <cstdint>
#include <limits>

#include "al_1/float_forms.h"

namespace {

using Bytes8 = std::array<unsigned char, 8>;
using Bytes4 = std::array<unsigned char, 4>;

// Writes the lowest byte last and shifts the rest down, so byte 0 holds the highest bits on any
// machine: be32(0x3DCCCCCD) gives 3D CC CC CD. bits64 and bits32 are the reverse, which lets the
// tests compare whole patterns as numbers.
Bytes8 be64(uint64_t v) {
    Bytes8 b{};
    for (int i = 7; i >= 0; --i, v >>= 8) b[i] = static_cast<unsigned char>(v);
    return b;
}
Bytes4 be32(uint32_t v) {
    Bytes4 b{};
    for (int i = 3; i >= 0; --i, v >>= 8) b[i] = static_cast<unsigned char>(v);
    return b;
}
uint64_t bits64(const Bytes8 &b) {
    uint64_t v = 0;
    for (unsigned char c : b) v = (v << 8) | c;
    return v;
}
uint32_t bits32(const Bytes4 &b) {
    uint32_t v = 0;
    for (unsigned char c : b) v = (v << 8) | c;
    return v;
}
// bit_cast takes the bit pattern unchanged, and be64 or be32 then fixes the byte order, so the
// result does not depend on the host.
Bytes8 ieee_be(double d) { return be64(std::bit_cast<uint64_t>(d)); }
Bytes4 ieee_be(float f) { return be32(std::bit_cast<uint32_t>(f)); }

// Counts SIGFPE while a test runs, so that the process survives the raised signal.
class FpeCounter {
public:
    // Starts from zero and keeps the earlier handler for the destructor. The flags stay zero, so
    // the handler remains installed after the first signal and several faults in one test are all
    // counted. Counters must not be nested, as they share one count.
    FpeCounter() {
        count_ = 0;
        struct sigaction action {};
        action.sa_handler = [](int) { count_ = count_ + 1; };
        sigaction(SIGFPE, &action, &old_);
    }
    ~FpeCounter() { sigaction(SIGFPE, &old_, nullptr); }
    int count() const { return count_; }

private:
    // Static because a signal handler gets no object to work on, and volatile sig_atomic_t because
    // it is written inside the handler and read outside it.
    static inline volatile sig_atomic_t count_ = 0;
    struct sigaction old_ {};
};

// The two patterns are the stored bytes read as one big-endian number.
struct KnownDouble {
    double value;
    uint64_t nsk;
    uint64_t hex;
};

TEST(FloatForms, DoubleKnownPatterns) {
    // In the NSK form the low nine bits hold the exponent plus 256 and the top bit the sign: 16.0
    // is 2 to the 4th, so it ends in 0x104. In the hexadecimal form the first byte holds the sign
    // and a power of 16 plus 64, followed by the fraction: 0x42 and 0x10 mean 16 squared times
    // 1/16, which is 16.
    const KnownDouble cases[] = {
        {1.0, 0x0000000000000100, 0x4110000000000000},  {-1.0, 0x8000000000000100, 0xC110000000000000},
        {0.1, 0x4CCCCCCCCCCCD0FC, 0x401999999999999A},  {0.0, 0x0000000000000000, 0x0000000000000000},
        {16.0, 0x0000000000000104, 0x4210000000000000}, {-0.5, 0x80000000000000FF, 0xC080000000000000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        Bytes8 b = ieee_be(c.value);
        ASSERT_EQ(al_convert_double(b.data(), FLOAT_IEEE_BIG, FLOAT_NSK), 0);
        EXPECT_EQ(bits64(b), c.nsk);
        b = ieee_be(c.value);
        ASSERT_EQ(al_convert_double(b.data(), FLOAT_IEEE_BIG, FLOAT_OS390), 0);
        EXPECT_EQ(bits64(b), c.hex);
        // and back from each form, also into little-endian IEEE
        b = be64(c.nsk);
        al_convert_double(b.data(), FLOAT_NSK, FLOAT_IEEE_BIG);
        EXPECT_EQ(double_out(b.data()), c.value);
        b = be64(c.hex);
        al_convert_double(b.data(), FLOAT_OS390, FLOAT_IEEE_LITTLE);
        // double_out reads big-endian bytes, so the little-endian result is turned round first.
        std::reverse(b.begin(), b.end());
        EXPECT_EQ(double_out(b.data()), c.value);
        // NSK and hexadecimal convert into each other through IEEE
        b = be64(c.nsk);
        al_convert_double(b.data(), FLOAT_NSK, FLOAT_OS390);
        EXPECT_EQ(bits64(b), c.hex);
        al_convert_double(b.data(), FLOAT_OS390, FLOAT_NSK);
        EXPECT_EQ(bits64(b), c.nsk);
    }
}

struct KnownFloat {
    float value;
    uint32_t nsk;
    uint32_t hex;
};

TEST(FloatForms, SingleKnownPatterns) {
    // -118.625 is 0x76.A in hexadecimal, hence 0xC2 for the sign and two hexadecimal digits before
    // the point, then 76A000. Its binary exponent is 6, which gives 0x106 in the low bits of the
    // NSK form.
    const KnownFloat cases[] = {
        {1.0f, 0x00000100, 0x41100000},
        {-1.0f, 0x80000100, 0xC1100000},
        {0.0f, 0x00000000, 0x00000000},
        // hexadecimal singles are cut, not rounded: 0x3DCCCCCD loses its low bits
        {0.1f, 0x4CCCCCFC, 0x40199999},
        {-118.625f, 0xED400106, 0xC276A000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        Bytes4 b = ieee_be(c.value);
        ASSERT_EQ(al_convert_float(b.data(), FLOAT_IEEE_BIG, FLOAT_NSK), 0);
        EXPECT_EQ(bits32(b), c.nsk);
        b = ieee_be(c.value);
        ASSERT_EQ(al_convert_float(b.data(), FLOAT_IEEE_BIG, FLOAT_OS390), 0);
        EXPECT_EQ(bits32(b), c.hex);
        b = be32(c.hex);
        al_convert_float(b.data(), FLOAT_OS390, FLOAT_IEEE_BIG);
        // 0.1f is left out on the way back, because the cut pattern 0x40199999 no longer holds all
        // its bits.
        if (c.value != 0.1f) {
            EXPECT_EQ(float_out(b.data()), c.value);
        }
    }
}

TEST(FloatForms, RoundTripsThroughEveryFormKeepTheValue) {
    // The values lie inside the range of all three forms: 1e75 is still below the hexadecimal
    // limit of about 7.2e75. The 56-bit hexadecimal fraction has room for the 53 bits of a double
    // even when its first digit starts with zero bits, so equality can be exact.
    const double doubles[] = {1.0, -1.0, 3.141592653589793, 1e-70, -6.02214076e23, 1e75, 123456.789e-10};
    for (double d : doubles) {
        for (int form : {FLOAT_IEEE_LITTLE, FLOAT_NSK, FLOAT_OS390}) {
            SCOPED_TRACE(testing::Message() << d << " form " << form);
            Bytes8 b = ieee_be(d);
            al_convert_double(b.data(), FLOAT_IEEE_BIG, form);
            al_convert_double(b.data(), form, FLOAT_IEEE_BIG);
            EXPECT_EQ(double_out(b.data()), d);
        }
    }
    const float floats[] = {1.0f, -1.0f, 3.25f, 1e-30f, -6.5e20f};
    for (float f : floats) {
        // The hexadecimal form is left out for singles. Its 24-bit fraction can start with up to
        // three zero bits, which leaves 21 for the value, too few for some floats.
        for (int form : {FLOAT_IEEE_LITTLE, FLOAT_NSK}) {
            SCOPED_TRACE(testing::Message() << f << " form " << form);
            Bytes4 b = ieee_be(f);
            al_convert_float(b.data(), FLOAT_IEEE_BIG, form);
            al_convert_float(b.data(), form, FLOAT_IEEE_BIG);
            EXPECT_EQ(float_out(b.data()), f);
        }
    }
}

TEST(FloatForms, ByteOrderAndDiagonal) {
    Bytes8 b = ieee_be(2.75);
    Bytes8 reversed = b;
    std::reverse(reversed.begin(), reversed.end());
    al_convert_double(b.data(), FLOAT_IEEE_BIG, FLOAT_IEEE_LITTLE);
    EXPECT_EQ(b, reversed);
    // Converting a form into itself must leave any bytes alone, even a pattern that was not made
    // as a number. The numbers 1 to 4 are the valid forms.
    for (int form = 1; form <= 4; ++form) {
        Bytes8 d = be64(0x0123456789ABCDEF);
        al_convert_double(d.data(), form, form);
        EXPECT_EQ(bits64(d), 0x0123456789ABCDEFu);
        Bytes4 f = be32(0x01234567);
        al_convert_float(f.data(), form, form);
        EXPECT_EQ(bits32(f), 0x01234567u);
    }
    // The bytes are big-endian but are declared little-endian, so the conversion just reverses
    // them: 40 30 00 00 becomes 00 00 30 40.
    Bytes4 f = ieee_be(2.75f);
    al_convert_float(f.data(), FLOAT_IEEE_LITTLE, FLOAT_IEEE_BIG);
    EXPECT_EQ(bits32(f), 0x00003040u);
}

TEST(FloatForms, LargestValuesMapOntoEachOther) {
    FpeCounter fpe;
    // Both signs are checked by setting the top bit of the same pattern. By plain arithmetic the
    // all-ones hexadecimal value lies just under 16 to the 63rd, about 7.24e75, and not near 1e76.
    // The two patterns are therefore matched as a fixed pair in both directions, and neither
    // direction raises a signal.
    for (uint64_t sign : {uint64_t{0}, uint64_t{1} << 63}) {
        Bytes8 b = be64(sign | 0x4FB61BCCA71196A7);
        EXPECT_EQ(std::abs(double_out(b.data())), 9.999999999999e+75);
        al_convert_double(b.data(), FLOAT_IEEE_BIG, FLOAT_OS390);
        EXPECT_EQ(bits64(b), sign | 0x7FFFFFFFFFFFFFFF);
        al_convert_double(b.data(), FLOAT_OS390, FLOAT_IEEE_BIG);
        EXPECT_EQ(bits64(b), sign | 0x4FB61BCCA71196A7);
    }
    EXPECT_EQ(fpe.count(), 0);
}

struct Fault {
    const char *name;
    uint64_t ieee;
    int to_form;
};

TEST(FloatForms, DoubleFaultsRaiseSigfpeAndCarryOn) {
    // 1e76 lies just above the largest value that still converts, and 1e300 and 1e-300 lie outside
    // the nine-bit NSK exponent. Too small a value is a fault on the way to NSK but not on the way
    // to the hexadecimal form, where it becomes zero.
    const Fault cases[] = {
        {"1e76 to hex", std::bit_cast<uint64_t>(1e76), FLOAT_OS390},
        {"infinity to hex", std::bit_cast<uint64_t>(std::numeric_limits<double>::infinity()), FLOAT_OS390},
        {"NaN to hex", std::bit_cast<uint64_t>(std::numeric_limits<double>::quiet_NaN()), FLOAT_OS390},
        {"1e300 to NSK", std::bit_cast<uint64_t>(1e300), FLOAT_NSK},
        {"1e-300 to NSK", std::bit_cast<uint64_t>(1e-300), FLOAT_NSK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new counter for each case, so that the expected count is 1 every time. The function
        // still returns 0, so the signal is the one sign of the fault.
        FpeCounter fpe;
        Bytes8 b = be64(c.ieee);
        EXPECT_EQ(al_convert_double(b.data(), FLOAT_IEEE_BIG, c.to_form), 0);
        EXPECT_EQ(fpe.count(), 1);
    }
}

TEST(FloatForms, InfinityBecomesTheLargestHexadecimalValue) {
    FpeCounter fpe;
    Bytes8 d = ieee_be(-std::numeric_limits<double>::infinity());
    al_convert_double(d.data(), FLOAT_IEEE_BIG, FLOAT_OS390);
    EXPECT_EQ(bits64(d), 0xFFFFFFFFFFFFFFFFu);
    Bytes4 f = ieee_be(std::numeric_limits<float>::infinity());
    al_convert_float(f.data(), FLOAT_IEEE_BIG, FLOAT_OS390);
    EXPECT_EQ(bits32(f), 0x7FFFFFFFu);
    // a hexadecimal single beyond the IEEE range becomes infinity
    f = be32(0xE1100000);
    al_convert_float(f.data(), FLOAT_OS390, FLOAT_IEEE_BIG);
    EXPECT_EQ(bits32(f), 0xFF800000u);
    // Two faults from the infinities and one from the oversized single.
    EXPECT_EQ(fpe.count(), 3);
}

TEST(FloatForms, OutOfRangeValuesWithoutFault) {
    FpeCounter fpe;
    // a denormal and a value below the hexadecimal range become zero
    Bytes8 b = be64(0x0000000000000001);
    al_convert_double(b.data(), FLOAT_IEEE_BIG, FLOAT_OS390);
    EXPECT_EQ(bits64(b), 0u);
    // The value is lost but its sign is kept, so the result is negative zero. It is compared as
    // bits because -0.0 == 0.0 would hide a lost sign.
    b = ieee_be(-1e-300);
    al_convert_double(b.data(), FLOAT_IEEE_BIG, FLOAT_OS390);
    EXPECT_EQ(bits64(b), uint64_t{1} << 63);
    // a hexadecimal value far below the single range gives zero with its sign
    Bytes4 f = be32(0x81100000);
    al_convert_float(f.data(), FLOAT_OS390, FLOAT_IEEE_BIG);
    EXPECT_EQ(bits32(f), 0x80000000u);
    EXPECT_EQ(fpe.count(), 0);
}

TEST(FloatForms, SingleFaultsRaiseSigfpe) {
    // The NSK exponents are the low nine bits less 256: 0x1FF gives 255, above the IEEE limit of
    // 127, and 0x010 gives -240, below -126. 0x61100000 is 2 to the 128th. Each conversion must
    // raise exactly one signal.
    const struct {
        const char *name;
        uint32_t bits;
        int from, to;
    } cases[] = {
        {"hex beyond the single range", 0x61100000, FLOAT_OS390, FLOAT_IEEE_BIG},
        {"NSK exponent beyond IEEE", 0x000001FF, FLOAT_NSK, FLOAT_IEEE_BIG},
        {"NSK exponent below IEEE", 0x00000010, FLOAT_NSK, FLOAT_IEEE_BIG},
        {"infinity to hex", 0x7F800000, FLOAT_IEEE_BIG, FLOAT_OS390},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FpeCounter fpe;
        Bytes4 b = be32(c.bits);
        al_convert_float(b.data(), c.from, c.to);
        EXPECT_EQ(fpe.count(), 1);
    }
}

TEST(FloatForms, InvalidFormsAreRefused) {
    // Source and target form are both checked, and numbers outside 1 to 4 give -1. The bytes must
    // still hold 1.0 after both refusals, so the check comes before any change to the buffer.
    Bytes8 b = ieee_be(1.0);
    EXPECT_EQ(al_convert_double(b.data(), 0, FLOAT_NSK), -1);
    EXPECT_EQ(al_convert_double(b.data(), FLOAT_IEEE_BIG, 5), -1);
    EXPECT_EQ(bits64(b), std::bit_cast<uint64_t>(1.0));
    Bytes4 f{};
    EXPECT_EQ(al_convert_float(f.data(), -3, FLOAT_NSK), -1);
}

TEST(FloatForms, PortableFormIsBigEndianIeee) {
    // double_in and float_in write the highest byte first, so 1.0 starts with 3F F0. float_in is
    // given the double 0.1 and rounds it to the nearest single, 0x3DCCCCCD.
    unsigned char b[8];
    double_in(1.0, b);
    EXPECT_EQ(b[0], 0x3F);
    EXPECT_EQ(b[1], 0xF0);
    EXPECT_EQ(double_out(b), 1.0);
    unsigned char f[4];
    float_in(0.1, f);
    EXPECT_EQ(bits32({f[0], f[1], f[2], f[3]}), 0x3DCCCCCDu);
    EXPECT_EQ(float_out(f), 0.1f);
}

}  // namespace
