// Decimal arithmetic around double: strict parsing with '.' or ',' as the radix, rounding
// to places or significant digits, tolerant comparisons and fixed/exponent/general formats.
#pragma once

// Rounding kinds of d_p_round and b_round; any other value truncates without tolerance.
enum RoundKind : int {
    ROUND_TRUNCATE = 0,
    ROUND_HALF_ADJUST = 1,  // half away from zero
    ROUND_UP = 2,           // away from zero
};

extern "C" {

// The number of a text, or 0.0 for anything malformed (there is no partial result).
double kelo_atof(const char *text);

double al_float_pow10(int n);
double al_float_pow2(int n);

int d_p_round(double *result, double value, int places, int kind);
double b_round(double value, int places, int kind);
double halfadj(double value, int places);
int f_p_round(double *result, double value, int places, int kind);
double f_round(double value, int places, int kind);
double double_round_to_significant_digits(double value, int digits);

int al_float_dbl_bin_precision(double value);
int al_float_flt_bin_precision(double value);
double al_float_dbl_precision(double value);
int al_float_dbl_precision_floor(double value);
int al_float_dbl_precision_ceil(double value);

int double_cmp(double a, double b, double epsilon);
int al_double_cmp(double a, double b);
int lpow(int base, int exponent);

// The shortest fixed notation without trailing zeros, sign included. out must hold the
// integer digits of the value plus the decimals and four more bytes.
void f_format(double value, char *out, int maximum_decimals);
// The formatters below write no sign: *sign is non-zero for a negative value whose digits
// are not all zero. Each returns the length written.
int prt_f(double value, char *out, int decimals, int *sign);
int prt_e(double value, char *out, int decimals, int exponent_char, int *sign);
int prt_g(double value, char *out, int digits, int exponent_char, int *sign);

}  // extern "C"
