// IEEE 754 to and from the NonStop floating-point form (9-bit exponent in the low bits, excess 256).
#include <cstdint>

#include "al_1/float_bits.h"
#include "al_1/float_forms.h"

using namespace float_bits;

namespace {

// Double: IEEE biased exponent = NSK exponent + 767; the fraction sits above two zero bits.
constexpr int kDoubleBiasShift = 767;
// Single: NSK exponent = IEEE biased exponent + 129; one fraction bit is dropped.
constexpr int kSingleBiasShift = 129;
// Repacks sign, exponent and fraction between IEEE and NonStop words with shifts and masks. Each
// converter loads the word, returns early for zero with the sign kept, moves the exponent by a
// fixed bias difference and stores the result over the input. The NonStop side is big-endian
// throughout, so the form argument matters for the IEEE side only.
constexpr uint64_t kSign64 = uint64_t{1} << 63;
constexpr uint32_t kSign32 = uint32_t{1} << 31;
constexpr uint32_t kNskExponentMask = 0x1FF;

}  // namespace

extern "C" {

int d_ieee_to_nsk(unsigned char *buf, int from_form, int) {
    uint64_t ieee = load64(buf, from_form);
    uint64_t sign = ieee & kSign64;
    // Without this exit, zero would give exponent 0 - 767 and be reported as an overflow.
    if ((ieee & ~kSign64) == 0) {
        store_be64(buf, sign);
        return 0;
    }
    // For 1.0 the biased exponent 1023 becomes 256. Values from 767 to 1278 fit the nine bits.
    int exponent = static_cast<int>((ieee >> 52) & 0x7FF) - kDoubleBiasShift;
    if (exponent < 0 || exponent > static_cast<int>(kNskExponentMask))
        conversion_fault("Exponent overflow in conversion of double  format IEEE to NSK");
    uint64_t fraction = ieee & ((uint64_t{1} << 52) - 1);
    // The fraction moves to bits 11 to 62, leaving bits 9 and 10 zero above the exponent.
    store_be64(buf, sign | (fraction << 11) | (static_cast<uint64_t>(exponent) & kNskExponentMask));
    return 0;
}

int d_nsk_to_ieee(unsigned char *buf, int, int to_form) {
    uint64_t nsk = load_be64(buf);
    uint64_t sign = nsk & kSign64;
    if ((nsk & ~kSign64) == 0) {
        store64(buf, sign, to_form);
        return 0;
    }
    uint64_t exponent = nsk & kNskExponentMask;
    if (exponent != 0) exponent += kDoubleBiasShift;
    // Bits 9 and 10 have no place in the 52-bit fraction and are cut off, not rounded.
    uint64_t fraction = (nsk >> 11) & ((uint64_t{1} << 52) - 1);
    store64(buf, sign | (exponent << 52) | fraction, to_form);
    return 0;
}

int f_ieee_to_nsk(unsigned char *buf, int from_form, int) {
    uint32_t ieee = load32(buf, from_form);
    uint32_t sign = ieee & kSign32;
    if ((ieee & ~kSign32) == 0) {
        store_be32(buf, sign);
        return 0;
    }
    // No range check is needed: the largest result, 255 + 129 = 384, fits in nine bits.
    uint32_t exponent = ((ieee >> 23) & 0xFF) + kSingleBiasShift;
    uint32_t fraction = (ieee & 0x7FFFFF) >> 1;
    store_be32(buf, sign | (fraction << 9) | exponent);
    return 0;
}

int f_nsk_to_ieee(unsigned char *buf, int, int to_form) {
    uint32_t nsk = load_be32(buf);
    uint32_t sign = nsk & kSign32;
    if ((nsk & ~kSign32) == 0) {
        store32(buf, sign, to_form);
        return 0;
    }
    // Only NSK exponents 129 to 384 fit a single, so this direction needs the check.
    int exponent = static_cast<int>(nsk & kNskExponentMask) - kSingleBiasShift;
    if (exponent < 0 || exponent > 255)
        conversion_fault("Exponent overflow in conversion of float  format NSK to IEEE");
    // The fraction bit dropped on the way to NSK comes back as zero.
    uint32_t fraction = ((nsk >> 9) & 0x3FFFFF) << 1;
    store32(buf, sign | ((static_cast<uint32_t>(exponent) & 0xFF) << 23) | fraction, to_form);
    return 0;
}

}  // extern "C"
