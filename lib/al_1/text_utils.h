// Small text services: bytes to and from hexadecimal text, decimal text of an integer and
// substring positions.
#pragma once

extern "C" {

// Bytes from n hexadecimal digits (either case); an odd last digit fills a high half.
// Returns 1, or 0 at the first character that is not a hexadecimal digit.
int hex_to_raw(unsigned char *out, const char *hex, int n);
// Two upper-case digits per byte, no terminator; returns the pointer behind the last digit.
char *raw_to_hex(char *out, const unsigned char *bytes, int count);
// The decimal text of value; returns the pointer to its terminating NUL.
char *ltos(long value, char *out);
// 1-based position of the first (rpos: last) occurrence of text in string; 0 when absent or
// when text is empty.
int pos(const char *string, const char *text);
int rpos(const char *string, const char *text);

}  // extern "C"
