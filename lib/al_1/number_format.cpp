// Fixed, exponent and general notations built from the digit strings of fcvt and ecvt.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/numbers.h"

namespace {

constexpr int DEFAULT_DIGITS = 6;

struct Digits {
    std::string digits;
    int point;  // position of the decimal point relative to the digits
    bool negative;
};

Digits fixed_digits(double value, int decimals) {
    char buffer[400];
    int point = 0, sign = 0;
#ifdef _WIN32
    _fcvt_s(buffer, sizeof buffer, value, decimals, &point, &sign);
#else
    fcvt_r(value, decimals, &point, &sign, buffer, sizeof buffer);
#endif
    return {buffer, point, sign != 0};
}

// The digits of ecvt, taken from the correctly rounded "%e" form: the C library's ecvt scales
// the value first and can round the last digit the wrong way (50.85 to 5.08).
Digits exponent_digits(double value, int digits) {
    char buffer[400];
    const int count = std::clamp(digits, 1, 300);
    snprintf(buffer, sizeof buffer, "%.*e", count - 1, std::fabs(value));
    const char *exponent = strchr(buffer, 'e');
    std::string mantissa(buffer, exponent ? static_cast<size_t>(exponent - buffer) : strlen(buffer));
    mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
    int point = (exponent ? atoi(exponent + 1) : 0) + 1;
    return {mantissa, point, std::signbit(value)};
}

void drop_trailing_zeros(std::string &digits) {
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
}

bool all_zero(const std::string &digits) { return digits.find_first_not_of('0') == std::string::npos; }

// Decimals allowed for a value: the request, but no more than the value holds.
int usable_decimals(double value, int requested) {
    return std::max(0, std::min(requested, al_float_dbl_precision_floor(value)));
}

size_t integer_count(int point) { return point > 0 ? static_cast<size_t>(point) : 0; }

// The digits before the point, padded with '0' when they run out, or "0".
std::string integer_part(const std::string &digits, int point) {
    size_t integer_digits = integer_count(point);
    if (integer_digits == 0) return "0";
    std::string out = digits.substr(0, integer_digits);
    out.append(integer_digits > digits.size() ? integer_digits - digits.size() : 0, '0');
    return out;
}

// The integer part, then '.', the zeros after the point and the remaining digits.
std::string fixed_notation(const std::string &digits, int point) {
    std::string out = integer_part(digits, point);
    size_t integer_digits = integer_count(point);
    if (digits.size() > integer_digits) {
        out += '.';
        if (point < 0) out.append(static_cast<size_t>(-point), '0');
        out += digits.substr(integer_digits);
    }
    return out;
}

std::string exponent_notation(const std::string &digits, int point, int exponent_char) {
    std::string out(1, digits.empty() ? '0' : digits[0]);
    if (digits.size() > 1) out += "." + digits.substr(1);
    int exponent = point - 1;
    char tail[16];
    snprintf(tail, sizeof tail, "%c%c%0*d", exponent_char, exponent < 0 ? '-' : '+', std::abs(exponent) >= 100 ? 3 : 2,
             std::abs(exponent));
    return out + tail;
}

// Infinities and NaN have no digits: they are written by name.
bool special(double value, char *out, int *sign, bool with_sign) {
    if (std::isfinite(value)) return false;
    bool negative = std::signbit(value) && !std::isnan(value);
    if (sign) *sign = negative ? 1 : 0;
    strcpy(out, std::isnan(value) ? "nan" : (negative && with_sign) ? "-inf" : "inf");
    return true;
}

int emit(const std::string &text, char *out) {
    memcpy(out, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

}  // namespace

extern "C" void f_format(double value, char *out, int maximum_decimals) {
    if (special(value, out, nullptr, true)) return;
    if (maximum_decimals < 0) maximum_decimals = DEFAULT_DIGITS;
    Digits d = fixed_digits(value, usable_decimals(value, maximum_decimals));
    drop_trailing_zeros(d.digits);
    if (d.digits.empty()) {
        strcpy(out, "0");
        return;
    }
    emit((d.negative ? "-" : "") + fixed_notation(d.digits, d.point), out);
}

extern "C" int prt_f(double value, char *out, int decimals, int *sign) {
    if (special(value, out, sign, false)) return static_cast<int>(strlen(out));
    if (decimals < 0) decimals = DEFAULT_DIGITS;
    int d = usable_decimals(value, decimals);
    Digits digits = fixed_digits(value, d);
    std::string text = integer_part(digits.digits, digits.point);
    size_t integer_digits = integer_count(digits.point);
    std::string fraction;
    if (digits.point < 0) fraction.append(static_cast<size_t>(std::min(d, -digits.point)), '0');
    if (digits.digits.size() > integer_digits) fraction += digits.digits.substr(integer_digits);
    if (fraction.size() > static_cast<size_t>(d)) fraction.resize(static_cast<size_t>(d));
    if (!fraction.empty() || digits.point < 0) text += "." + fraction;
    if (sign) *sign = digits.negative && !all_zero(digits.digits) ? 1 : 0;
    return emit(text, out);
}

extern "C" int prt_e(double value, char *out, int decimals, int exponent_char, int *sign) {
    if (special(value, out, sign, false)) return static_cast<int>(strlen(out));
    // The digit count is clamped by exponent_digits; the + 1 must not overflow first.
    Digits d = exponent_digits(value, decimals < 0 ? DEFAULT_DIGITS + 1 : std::min(decimals, 1000) + 1);
    if (sign) *sign = d.negative && !all_zero(d.digits) ? 1 : 0;
    return emit(exponent_notation(d.digits, d.point, exponent_char), out);
}

extern "C" int prt_g(double value, char *out, int digits, int exponent_char, int *sign) {
    if (special(value, out, sign, false)) return static_cast<int>(strlen(out));
    if (digits < 0) digits = DEFAULT_DIGITS;
    Digits d = exponent_digits(value, digits);
    if (sign) *sign = d.negative && !all_zero(d.digits) ? 1 : 0;
    drop_trailing_zeros(d.digits);
    if (d.digits.empty()) return emit("0", out);
    if (d.point < -4 || d.point > digits) return emit(exponent_notation(d.digits, d.point, exponent_char), out);
    return emit(fixed_notation(d.digits, d.point), out);
}
