// Floating-point forms of the machines of an installation, and in-place conversion between them.
// 8-byte (double) and 4-byte (single) values; the portable stored form is big-endian IEEE.
#pragma once

enum FloatForm : int {
    FLOAT_IEEE_BIG = 1,     // IEEE 754, big-endian byte order
    FLOAT_IEEE_LITTLE = 2,  // IEEE 754, little-endian byte order
    FLOAT_NSK = 3,          // NonStop form, big-endian
    FLOAT_OS390 = 4,        // IBM hexadecimal floating point, big-endian
};

extern "C" {

// Converts the value in buf from one form to another in place. Conversion faults are
// logged and raise SIGFPE; the result is 0, or -1 (errno EINVAL) for a form outside 1 to 4.
int al_convert_double(unsigned char *buf, int from_form, int to_form);
int al_convert_float(unsigned char *buf, int from_form, int to_form);

// The portable form: big-endian IEEE.
void double_in(double value, unsigned char *buf);
double double_out(const unsigned char *buf);
void float_in(double value, unsigned char *buf);
float float_out(const unsigned char *buf);

// The converters of the two matrices; each works in place on buf.
typedef int (*FloatConverter)(unsigned char *buf, int from_form, int to_form);
int d_dummy(unsigned char *buf, int from_form, int to_form);
int d_ieee_to_ieee(unsigned char *buf, int from_form, int to_form);
int d_ieee_to_nsk(unsigned char *buf, int from_form, int to_form);
int d_nsk_to_ieee(unsigned char *buf, int from_form, int to_form);
int d_ieee_to_os390(unsigned char *buf, int from_form, int to_form);
int d_os390_to_ieee(unsigned char *buf, int from_form, int to_form);
int d_nsk_to_os390(unsigned char *buf, int from_form, int to_form);
int d_os390_to_nsk(unsigned char *buf, int from_form, int to_form);
int f_dummy(unsigned char *buf, int from_form, int to_form);
int f_ieee_to_ieee(unsigned char *buf, int from_form, int to_form);
int f_ieee_to_nsk(unsigned char *buf, int from_form, int to_form);
int f_nsk_to_ieee(unsigned char *buf, int from_form, int to_form);
int f_ieee_to_os390(unsigned char *buf, int from_form, int to_form);
int f_os390_to_ieee(unsigned char *buf, int from_form, int to_form);
int f_nsk_to_os390(unsigned char *buf, int from_form, int to_form);
int f_os390_to_nsk(unsigned char *buf, int from_form, int to_form);

}  // extern "C"
