// The conversion matrices between floating-point forms, byte reversal and the portable form.
#include "al_1/float_forms.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>

#include "al_1/float_bits.h"
#include "al_1/log.h"

namespace float_bits {

// Converts floating-point values in place between four machine forms, with the source and target
// form selecting a converter from a matrix. Equal forms do nothing, the two IEEE forms differ by a
// byte reversal, and NSK and OS390 reach each other through big-endian IEEE. The portable in and
// out functions work without the matrices. Converters report range faults through the function
// here, which logs the text, cut to 255 characters, before raising the signal.
void conversion_fault(const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log_mesg(__FILE__, __LINE__, "FPE", LOG_DEST_FILE, "%s", text);
    raise(SIGFPE);
}

}  // namespace float_bits

namespace {

constexpr int kForms = 4;

// Indexed by source and target form (1 to 4).
const FloatConverter kDoubleMatrix[kForms][kForms] = {
    {d_dummy, d_ieee_to_ieee, d_ieee_to_nsk, d_ieee_to_os390},
    {d_ieee_to_ieee, d_dummy, d_ieee_to_nsk, d_ieee_to_os390},
    {d_nsk_to_ieee, d_nsk_to_ieee, d_dummy, d_nsk_to_os390},
    {d_os390_to_ieee, d_os390_to_ieee, d_os390_to_nsk, d_dummy},
};
const FloatConverter kFloatMatrix[kForms][kForms] = {
    {f_dummy, f_ieee_to_ieee, f_ieee_to_nsk, f_ieee_to_os390},
    {f_ieee_to_ieee, f_dummy, f_ieee_to_nsk, f_ieee_to_os390},
    {f_nsk_to_ieee, f_nsk_to_ieee, f_dummy, f_nsk_to_os390},
    {f_os390_to_ieee, f_os390_to_ieee, f_os390_to_nsk, f_dummy},
};

bool valid_form(int form) { return form >= 1 && form <= kForms; }

// Forms count from 1 but the matrix from 0, so both are checked before indexing. From 3 to 1 picks
// row 2, column 0, which is d_nsk_to_ieee for doubles.
int convert(const FloatConverter (&matrix)[kForms][kForms], unsigned char *buf, int from, int to) {
    if (buf == nullptr || !valid_form(from) || !valid_form(to)) {
        errno = EINVAL;
        return -1;
    }
    return matrix[from - 1][to - 1](buf, from, to);
}

}  // namespace

extern "C" {

int al_convert_double(unsigned char *buf, int from_form, int to_form) {
    return convert(kDoubleMatrix, buf, from_form, to_form);
}

int al_convert_float(unsigned char *buf, int from_form, int to_form) {
    return convert(kFloatMatrix, buf, from_form, to_form);
}

int d_dummy(unsigned char *, int, int) { return 0; }
int f_dummy(unsigned char *, int, int) { return 0; }

// Reversal undoes itself, so one function serves both directions.
int d_ieee_to_ieee(unsigned char *buf, int, int) {
    std::reverse(buf, buf + 8);
    return 0;
}

int f_ieee_to_ieee(unsigned char *buf, int, int) {
    std::reverse(buf, buf + 4);
    return 0;
}

// Both steps must name the same intermediate form; otherwise the second would read the bytes in
// the wrong order.
int d_nsk_to_os390(unsigned char *buf, int, int) {
    d_nsk_to_ieee(buf, FLOAT_NSK, FLOAT_IEEE_BIG);
    return d_ieee_to_os390(buf, FLOAT_IEEE_BIG, FLOAT_OS390);
}

int d_os390_to_nsk(unsigned char *buf, int, int) {
    d_os390_to_ieee(buf, FLOAT_OS390, FLOAT_IEEE_BIG);
    return d_ieee_to_nsk(buf, FLOAT_IEEE_BIG, FLOAT_NSK);
}

int f_nsk_to_os390(unsigned char *buf, int, int) {
    f_nsk_to_ieee(buf, FLOAT_NSK, FLOAT_IEEE_BIG);
    return f_ieee_to_os390(buf, FLOAT_IEEE_BIG, FLOAT_OS390);
}

int f_os390_to_nsk(unsigned char *buf, int, int) {
    f_os390_to_ieee(buf, FLOAT_OS390, FLOAT_IEEE_BIG);
    return f_ieee_to_nsk(buf, FLOAT_IEEE_BIG, FLOAT_NSK);
}

// Storing by shifts makes the bytes independent of the host's order: 1.0 is written as 3F F0
// followed by six zero bytes.
void double_in(double value, unsigned char *buf) { float_bits::store_be64(buf, std::bit_cast<uint64_t>(value)); }

double double_out(const unsigned char *buf) { return std::bit_cast<double>(float_bits::load_be64(buf)); }

// The value is narrowed to single precision first, so float_out may return a slightly different
// number.
void float_in(double value, unsigned char *buf) {
    float_bits::store_be32(buf, std::bit_cast<uint32_t>(static_cast<float>(value)));
}

float float_out(const unsigned char *buf) { return std::bit_cast<float>(float_bits::load_be32(buf)); }

}  // extern "C"
