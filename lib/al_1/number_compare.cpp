// Comparisons of doubles: within an epsilon, and within the last bits of precision.
#include <cmath>

#include "al_1/numbers.h"

extern "C" int double_cmp(double a, double b, double epsilon) {
    // Equal values are equal whatever the epsilon (with 0 the rule below would call them greater).
    if (a == b) return 0;
    double e = 0.9999 * epsilon;
    if (a < b) return e > b - a ? 0 : -1;
    return e <= a - b ? 1 : 0;
}

extern "C" int al_double_cmp(double a, double b) {
    constexpr int SCALE_BITS = 900;
    if (al_float_dbl_bin_precision(a) > SCALE_BITS && al_float_dbl_bin_precision(b) > SCALE_BITS) {
        a = std::ldexp(a, SCALE_BITS);
        b = std::ldexp(b, SCALE_BITS);
    } else if (al_float_dbl_bin_precision(a) < -SCALE_BITS && al_float_dbl_bin_precision(b) < -SCALE_BITS) {
        a = std::ldexp(a, -SCALE_BITS);
        b = std::ldexp(b, -SCALE_BITS);
    }
    double d = b - a;
    if (d == 0 || std::fabs((a + b) / d) > 4e15) return 0;
    return b > a ? -1 : 1;
}
