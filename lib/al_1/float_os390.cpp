// IEEE 754 to and from IBM hexadecimal floating point (exponent of 16 in excess 64, fraction
// below the radix point). IEEE values are read and written in the byte order of their form.
#include <bit>
#include <cstdint>
#include <cstring>

#include "al_1/float_bits.h"
#include "al_1/float_forms.h"
#include "al_1/text_utils.h"

using namespace float_bits;

namespace {

constexpr int kHexBias = 64;

// The two sizes: bit layouts on both sides and how their bit patterns are read and written.
struct Double {
    using Bits = uint64_t;
    static constexpr int kBytes = 8;
    static constexpr int kFractionBits = 52;  // IEEE, without the leading 1
    static constexpr int kExponentMax = 0x7FF;
    static constexpr int kBias = 1023;
    static constexpr int kHexFractionBits = 56;
    static constexpr const char *kName = "double";
    static constexpr const char *kToHex = "d_ieee_to_os390";
    static Bits load(const unsigned char *p, int form) { return load64(p, form); }
    static void store(unsigned char *p, Bits v, int form) { store64(p, v, form); }
};

struct Single {
    using Bits = uint32_t;
    static constexpr int kBytes = 4;
    static constexpr int kFractionBits = 23;
    static constexpr int kExponentMax = 0xFF;
    static constexpr int kBias = 127;
    static constexpr int kHexFractionBits = 24;
    static constexpr const char *kName = "float";
    static constexpr const char *kToHex = "f_ieee_to_os390";
    static Bits load(const unsigned char *p, int form) { return load32(p, form); }
    static void store(unsigned char *p, Bits v, int form) { store32(p, v, form); }
};

template <typename T>
constexpr typename T::Bits kSign = typename T::Bits{1} << (T::kBytes * 8 - 1);
template <typename T>
constexpr typename T::Bits kHexFractionMask = (typename T::Bits{1} << T::kHexFractionBits) - 1;
template <typename T>
constexpr typename T::Bits kIeeeFractionMask = (typename T::Bits{1} << T::kFractionBits) - 1;

// The largest decimal value the hexadecimal side stands for, 9.999999999999e+75, and the
// largest hexadecimal value map onto each other (doubles only).
constexpr uint64_t kIeeeLargest = 0x4FB61BCCA71196A7;
constexpr uint64_t kHexLargest = 0x7FFFFFFFFFFFFFFF;

// The input bytes as they stood, for the overflow messages.
template <typename T>
struct InputText {
    explicit InputText(const unsigned char *buf) { *raw_to_hex(hex, buf, T::kBytes) = '\0'; }
    char hex[2 * T::kBytes + 1];
};

template <typename T>
void ieee_to_hex(unsigned char *buf, int from_form) {
    using Bits = typename T::Bits;
    InputText<T> input(buf);
    Bits ieee = T::load(buf, from_form);
    Bits sign = ieee & kSign<T>;
    Bits magnitude = ieee & ~kSign<T>;
    int biased = static_cast<int>(magnitude >> T::kFractionBits);
    Bits fraction = magnitude & kIeeeFractionMask<T>;
    if (biased == 0) {  // zero, and denormals that the hexadecimal form does not hold
        T::store(buf, 0, FLOAT_OS390);
        return;
    }
    const Bits largest = ~kSign<T>;  // all ones but the sign
    if (biased == T::kExponentMax) {
        conversion_fault("%s in %s, generating SIGFPE", fraction == 0 ? "infinite" : "NaN", T::kToHex);
        T::store(buf, sign | largest, FLOAT_OS390);
        return;
    }
    if constexpr (T::kBytes == 8) {
        if (magnitude == kIeeeLargest) {
            T::store(buf, sign | largest, FLOAT_OS390);
            return;
        }
    }
    // value = 0.1fff... x 2^e2 = 0.1fff... x 2^-shift x 16^q, shift 0 to 3
    Bits significand = fraction | (Bits{1} << T::kFractionBits);
    int e2 = biased - T::kBias + 1;
    int q = e2 >= 0 ? (e2 + 3) / 4 : -((-e2) / 4);
    int shift = 4 * q - e2;
    // a double fits the hexadecimal fraction exactly; a single loses the bits beyond it
    int move = T::kHexFractionBits - (T::kFractionBits + 1) - shift;
    Bits hex_fraction = move >= 0 ? significand << move : significand >> -move;
    int exponent = q + kHexBias;
    if (exponent > 127)
        conversion_fault("MAX Exponent overflow (%d) in conversion of %s from IEEE 0x%s to OS390", exponent, T::kName,
                         input.hex);
    Bits hex = exponent < 0 ? sign : sign | (static_cast<Bits>(exponent & 0x7F) << T::kHexFractionBits) | hex_fraction;
    T::store(buf, hex, FLOAT_OS390);
}

template <typename T>
void hex_to_ieee(unsigned char *buf, int to_form) {
    using Bits = typename T::Bits;
    InputText<T> input(buf);
    Bits hex = T::load(buf, FLOAT_OS390);
    Bits sign = hex & kSign<T>;
    if constexpr (T::kBytes == 8) {
        if ((hex & ~kSign<T>) == kHexLargest) {
            T::store(buf, sign | kIeeeLargest, to_form);
            return;
        }
    }
    Bits fraction = hex & kHexFractionMask<T>;
    if (fraction == 0) {
        T::store(buf, 0, to_form);
        return;
    }
    int exponent16 = static_cast<int>((hex >> T::kHexFractionBits) & 0x7F) - kHexBias;
    int top = T::kBytes * 8 - 1 - std::countl_zero(fraction);  // position of the leading 1
    int biased = top - T::kHexFractionBits + 4 * exponent16 + T::kBias;
    if (biased >= T::kExponentMax) {
        conversion_fault("MAX Exponent overflow (%d) in conversion of %s from OS390 0x%s to IEEE", biased, T::kName,
                         input.hex);
        T::store(buf, sign | (static_cast<Bits>(T::kExponentMax) << T::kFractionBits), to_form);
        return;
    }
    if (biased <= 0) {
        T::store(buf, sign, to_form);
        return;
    }
    Bits mantissa =
        top >= T::kFractionBits ? fraction >> (top - T::kFractionBits) : fraction << (T::kFractionBits - top);
    T::store(buf, sign | (static_cast<Bits>(biased) << T::kFractionBits) | (mantissa & kIeeeFractionMask<T>), to_form);
}

}  // namespace

extern "C" {

int d_ieee_to_os390(unsigned char *buf, int from_form, int) {
    ieee_to_hex<Double>(buf, from_form);
    return 0;
}

int f_ieee_to_os390(unsigned char *buf, int from_form, int) {
    ieee_to_hex<Single>(buf, from_form);
    return 0;
}

int d_os390_to_ieee(unsigned char *buf, int, int to_form) {
    hex_to_ieee<Double>(buf, to_form);
    return 0;
}

int f_os390_to_ieee(unsigned char *buf, int, int to_form) {
    hex_to_ieee<Single>(buf, to_form);
    return 0;
}

}  // extern "C"
