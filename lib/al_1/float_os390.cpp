// IEEE 754 to and from IBM hexadecimal floating point (exponent of 16 in excess 64, fraction
// below the radix point). IEEE values are read and written in the byte order of their form.
#include <bit>
#include <cstdint>
#include <cstring>

#include "al_1/float_bits.h"
#include "al_1/float_forms.h"

using namespace float_bits;

namespace {

constexpr uint64_t kSign64 = uint64_t{1} << 63;
constexpr uint32_t kSign32 = uint32_t{1} << 31;
// The largest decimal value the hexadecimal side stands for, and the largest hexadecimal value.
constexpr uint64_t kIeeeLargest = 0x4FB61BCCA71196A7;  // 9.999999999999e+75
constexpr uint64_t kHexLargest = 0x7FFFFFFFFFFFFFFF;
constexpr int kHexBias = 64;

// Splits a binary exponent e2 of a significand below the radix point into a hexadecimal
// exponent q and a right shift s (0 to 3) with e2 = 4q - s.
void hex_exponent(int e2, int &q, int &shift) {
    q = e2 >= 0 ? (e2 + 3) / 4 : -((-e2) / 4);
    shift = 4 * q - e2;
}

// Writes a hexadecimal value, or the failure values when the exponent does not fit.
template <typename Bits>
Bits hex_pack(Bits sign, int hex_exponent, Bits fraction, int fraction_bits) {
    if (hex_exponent < 0) return sign;
    return sign | (static_cast<Bits>(hex_exponent & 0x7F) << fraction_bits) | fraction;
}

}  // namespace

extern "C" {

int d_ieee_to_os390(unsigned char *buf, int from_form, int) {
    unsigned char in[8];
    memcpy(in, buf, sizeof in);
    uint64_t ieee = load64(buf, from_form);
    uint64_t sign = ieee & kSign64;
    uint64_t magnitude = ieee & ~kSign64;
    int biased = static_cast<int>(magnitude >> 52);
    uint64_t fraction = magnitude & ((uint64_t{1} << 52) - 1);
    if (biased == 0) {  // zero, and denormals that the hexadecimal form does not hold
        store_be64(buf, 0);
        return 0;
    }
    if (biased == 0x7FF) {
        if (fraction == 0)
            conversion_fault("infinite in d_ieee_to_os390, generating SIGFPE");
        else
            conversion_fault("NaN in d_ieee_to_os390, generating SIGFPE");
        store_be64(buf, sign | kHexLargest);
        return 0;
    }
    if (magnitude == kIeeeLargest) {
        store_be64(buf, sign | kHexLargest);
        return 0;
    }
    // value = 0.1fff... (53 bits) x 2^e2
    uint64_t significand = fraction | (uint64_t{1} << 52);
    int q, shift;
    hex_exponent(biased - 1023 + 1, q, shift);
    uint64_t hex_fraction = significand << (3 - shift);  // 56 bits, exact
    int exponent = q + kHexBias;
    if (exponent > 127)
        conversion_fault("MAX Exponent overflow (%d) in conversion of double from IEEE "
                         "0x%02X%02X%02X%02X%02X%02X%02X%02X to OS390",
                         exponent, in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7]);
    store_be64(buf, hex_pack<uint64_t>(sign, exponent, hex_fraction, 56));
    return 0;
}

int f_ieee_to_os390(unsigned char *buf, int from_form, int) {
    unsigned char in[4];
    memcpy(in, buf, sizeof in);
    uint32_t ieee = load32(buf, from_form);
    uint32_t sign = ieee & kSign32;
    uint32_t magnitude = ieee & ~kSign32;
    int biased = static_cast<int>(magnitude >> 23);
    uint32_t fraction = magnitude & 0x7FFFFF;
    if (biased == 0) {
        store_be32(buf, 0);
        return 0;
    }
    if (biased == 0xFF) {
        if (fraction == 0)
            conversion_fault("infinite in f_ieee_to_os390, generating SIGFPE");
        else
            conversion_fault("NaN in f_ieee_to_os390, generating SIGFPE");
        store_be32(buf, sign | 0x7FFFFFFF);
        return 0;
    }
    // value = 0.1fff... (24 bits) x 2^e2; the shift cuts the bits beyond 24
    uint32_t significand = fraction | (uint32_t{1} << 23);
    int q, shift;
    hex_exponent(biased - 127 + 1, q, shift);
    uint32_t hex_fraction = significand >> shift;
    int exponent = q + kHexBias;
    if (exponent > 127)
        conversion_fault("MAX Exponent overflow (%d) in conversion of float from IEEE 0x%02X%02X%02X%02X to OS390",
                         exponent, in[0], in[1], in[2], in[3]);
    store_be32(buf, hex_pack<uint32_t>(sign, exponent, hex_fraction, 24));
    return 0;
}

int d_os390_to_ieee(unsigned char *buf, int, int to_form) {
    unsigned char in[8];
    memcpy(in, buf, sizeof in);
    uint64_t hex = load_be64(buf);
    uint64_t sign = hex & kSign64;
    if ((hex & ~kSign64) == kHexLargest) {
        store64(buf, sign | kIeeeLargest, to_form);
        return 0;
    }
    uint64_t fraction = hex & ((uint64_t{1} << 56) - 1);
    if (fraction == 0) {
        store64(buf, 0, to_form);
        return 0;
    }
    int exponent16 = static_cast<int>((hex >> 56) & 0x7F) - kHexBias;
    int top = 63 - std::countl_zero(fraction);  // position of the leading 1, 0 to 55
    int biased = top - 56 + 4 * exponent16 + 1023;
    if (biased >= 0x7FF) {
        conversion_fault("MAX Exponent overflow (%d) in conversion of double from OS390 "
                         "0x%02X%02X%02X%02X%02X%02X%02X%02X to IEEE",
                         biased, in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7]);
        store64(buf, sign | (uint64_t{0x7FF} << 52), to_form);
        return 0;
    }
    if (biased <= 0) {
        store64(buf, sign, to_form);
        return 0;
    }
    uint64_t mantissa = top >= 52 ? fraction >> (top - 52) : fraction << (52 - top);
    mantissa &= (uint64_t{1} << 52) - 1;
    store64(buf, sign | (static_cast<uint64_t>(biased) << 52) | mantissa, to_form);
    return 0;
}

int f_os390_to_ieee(unsigned char *buf, int, int to_form) {
    unsigned char in[4];
    memcpy(in, buf, sizeof in);
    uint32_t hex = load_be32(buf);
    uint32_t sign = hex & kSign32;
    uint32_t fraction = hex & 0xFFFFFF;
    if (fraction == 0) {
        store32(buf, 0, to_form);
        return 0;
    }
    int exponent16 = static_cast<int>((hex >> 24) & 0x7F) - kHexBias;
    int top = 31 - std::countl_zero(fraction);  // 0 to 23
    int biased = top - 24 + 4 * exponent16 + 127;
    if (biased >= 0xFF) {
        conversion_fault("MAX Exponent overflow (%d) in conversion of float from OS390 0x%02X%02X%02X%02X to IEEE",
                         biased, in[0], in[1], in[2], in[3]);
        store32(buf, sign | (uint32_t{0xFF} << 23), to_form);
        return 0;
    }
    if (biased <= 0) {
        store32(buf, sign, to_form);
        return 0;
    }
    uint32_t mantissa = (fraction << (23 - top)) & 0x7FFFFF;
    store32(buf, sign | (static_cast<uint32_t>(biased) << 23) | mantissa, to_form);
    return 0;
}

}  // extern "C"
