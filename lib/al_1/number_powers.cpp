// Powers of ten and two, integer powers, and the fraction digits that a double can hold.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "al_1/numbers.h"

namespace {

// Computes powers and tells how many binary or decimal fraction digits a value can hold. Powers of
// ten are products of entries from these two tables, which must stay parallel because one index
// serves both. The decimal precisions are derived from the binary one by a factor of log10(2).
constexpr double positive[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e22, 1e44, 1e88, 1e176};
constexpr double negative[] = {1e-0, 1e-1, 1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                               1e-8, 1e-9, 1e-10, 1e-11, 1e-22, 1e-44, 1e-88, 1e-176};
// Index of 10^11 in the tables; the entries after it are 10^(11 x 2^k).
constexpr int BINARY_STEPS = 11;

}  // namespace

extern "C" double al_float_pow10(int n) {
    n = std::clamp(n, -307, 308);
    const double *table = n < 0 ? negative : positive;
    int m = std::abs(n);
    // For n = 25 this is 10^3, and the quotient 2 has only bit 1 set, which multiplies in 10^22.
    double result = table[m % 11];
    int steps = m / 11;
    for (int k = 0; steps; ++k, steps >>= 1)
        if (steps & 1) result *= table[BINARY_STEPS + k];
    return result;
}

extern "C" double al_float_pow2(int n) { return std::ldexp(1.0, n); }

extern "C" int lpow(int base, int exponent) {
    if (exponent < 0) return -1;
    uint32_t result = 1;
    // Unsigned arithmetic makes overflow wrap modulo 2^32: lpow(10, 10) gives 1410065408.
    for (int i = 0; i < exponent; ++i) result *= static_cast<uint32_t>(base);
    return static_cast<int>(result);
}

extern "C" int al_float_dbl_bin_precision(double value) {
    if (value == 0) return 1074;
    if (!std::isfinite(value)) return -972;
    // The exponent floor gives subnormals the same 1074 bits as zero; 8.0 has 49.
    return 52 - std::max(static_cast<int>(std::logb(value)), -1022);
}

extern "C" int al_float_flt_bin_precision(double value) {
    if (value == 0) return 149;
    if (!std::isfinite(value)) return -105;
    int e = static_cast<int>(std::logb(value));
    if (e < -126) return 149;
    if (e < 129) return 23 - e;
    return -105;
}

extern "C" double al_float_dbl_precision(double value) {
    static const double log10_2 = std::log10(2.0);
    return log10_2 * al_float_dbl_bin_precision(value);
}

// For 0.1 the 56 bits make about 16.86 digits, so this returns 16 and the ceiling variant 17.
extern "C" int al_float_dbl_precision_floor(double value) {
    return static_cast<int>(std::floor(al_float_dbl_precision(value)));
}

extern "C" int al_float_dbl_precision_ceil(double value) {
    return static_cast<int>(std::ceil(al_float_dbl_precision(value)));
}
