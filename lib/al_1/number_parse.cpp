// kelo_atof: a strict conversion of text to double with '.' or ',' as the radix character.
#include <algorithm>
#include <cstdint>

#include "al_1/numbers.h"

namespace {

constexpr int GROUP = 9;
constexpr double GROUP_SCALE = 1e9;
constexpr int MAX_EXPONENT = 308;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Collects a run of digits in groups of nine.
struct DigitGroups {
    int complete = 0;     // complete groups seen
    double folded = 0;    // integer digits: the complete groups as one value
    double fraction = 0;  // fraction digits: the sum of the complete groups
    double factor = 1;    // fraction digits: the factor of the last complete group
    int32_t last = 0;     // the incomplete group
    int last_digits = 0;
};

const char *collect(const char *p, DigitGroups &g, bool fraction) {
    for (; is_digit(*p); ++p) {
        g.last = g.last * 10 + (*p - '0');
        if (++g.last_digits < GROUP) continue;
        if (fraction) {
            g.factor *= al_float_pow10(-GROUP);
            g.fraction += g.last * g.factor;
        } else {
            g.folded = g.folded * GROUP_SCALE + g.last;
        }
        ++g.complete;
        g.last = 0;
        g.last_digits = 0;
    }
    return p;
}

}  // namespace

extern "C" double kelo_atof(const char *text) {
    if (!text) return 0.0;
    const char *p = text;
    while (*p == ' ') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';

    DigitGroups integer;
    p = collect(p, integer, false);
    double value = integer.folded * al_float_pow10(integer.last_digits) + integer.last;

    if (*p == '.' || *p == ',') {
        DigitGroups fraction;
        p = collect(p + 1, fraction, true);
        value += fraction.fraction;
        if (fraction.last_digits > 0)
            value += fraction.last * (fraction.complete ? fraction.factor : 1.0) / al_float_pow10(fraction.last_digits);
    }

    if (*p == 'e' || *p == 'E') {
        ++p;
        bool negative_exponent = false;
        if (*p == '-' || *p == '+') negative_exponent = *p++ == '-';
        if (!is_digit(*p)) return 0.0;
        int exponent = 0;
        for (; is_digit(*p); ++p) exponent = exponent > 100000 ? exponent : exponent * 10 + (*p - '0');
        if (negative_exponent) {
            // Below 10^-307 the power table stops; the rest is divided in a second step.
            value /= al_float_pow10(std::min(exponent, 307));
            if (exponent > 307) value /= al_float_pow10(exponent - 307);
        } else if (exponent > MAX_EXPONENT) {
            return 0.0;
        } else if (exponent != 0) {
            value *= al_float_pow10(exponent);
        }
    }

    while (*p == ' ') ++p;
    if (*p != '\0') return 0.0;
    return negative ? -value : value;
}
