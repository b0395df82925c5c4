// Rounding to decimal places with a tolerance of one unit in the last place, and to
// significant digits.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "al_1/numbers.h"

namespace {

typedef int (*BinPrecisionFn)(double);

int round_places(double *result, double x, int places, int kind, BinPrecisionFn precision) {
    if (!result) return -1;
    double y = x * al_float_pow10(places);
    if (std::isfinite(x) && !std::isfinite(y)) {
        // Scaled past the double range: the value has no digits at those places to round.
        *result = x;
        return 0;
    }
    int f = precision(y);
    double scale = 1;
    if (f < 0) {
        // No fraction bits: work on a scaled copy and restore the scale at the end.
        scale = al_float_pow2(-f);
        y *= al_float_pow2(f);
    }
    double g = std::trunc(y);
    double r = std::fabs(y - g);
    double t = al_float_pow2(-std::max(f, 3));
    bool away;
    switch (kind) {
        case ROUND_TRUNCATE:
            away = r >= 1 - t;
            break;
        case ROUND_HALF_ADJUST:
            away = r >= 0.5 - t;
            break;
        case ROUND_UP:
            away = r > t;
            break;
        default:
            away = false;
            break;
    }
    if (away) g += y < 0 ? -1 : 1;
    *result = g * scale / al_float_pow10(places);
    return 0;
}

}  // namespace

extern "C" int d_p_round(double *result, double value, int places, int kind) {
    return round_places(result, value, places, kind, al_float_dbl_bin_precision);
}

extern "C" int f_p_round(double *result, double value, int places, int kind) {
    return round_places(result, value, places, kind, al_float_flt_bin_precision);
}

extern "C" double b_round(double value, int places, int kind) {
    double result;
    return d_p_round(&result, value, places, kind) == 0 ? result : value;
}

extern "C" double f_round(double value, int places, int kind) {
    double result;
    return f_p_round(&result, value, places, kind) == 0 ? result : value;
}

extern "C" double halfadj(double value, int places) { return b_round(value, places, ROUND_HALF_ADJUST); }

extern "C" double double_round_to_significant_digits(double value, int digits) {
    if (value == 0) return 0;
    // An infinity or NaN has no digits to count.
    if (!std::isfinite(value)) return value;
    double magnitude = std::fabs(value);
    double lg = std::log10(magnitude);
    int k = static_cast<int>(std::trunc(lg)) + (magnitude >= 1 ? 1 : 0);
    // The power table clamps the exponent anyway; the difference must not overflow an int.
    long exponent = std::clamp(static_cast<long>(digits) - k, -400L, 400L);
    double p = al_float_pow10(static_cast<int>(exponent));
    double scaled = magnitude * p + 0.5;
    // Through a 32-bit integer where it fits; a larger product is truncated as a double.
    double whole = scaled < 2147483648.0 ? static_cast<double>(static_cast<int32_t>(scaled)) : std::trunc(scaled);
    double rounded = whole / p;
    return value < 0 ? -rounded : rounded;
}
