// Numeric edit masks: a number text laid out by a mask of digit places, signs and separators.
#pragma once

extern "C" {

// Formats number (a decimal text) by mask into out (room for the mask's length + 1). Returns
// out, or null when the number is not a number or does not fit; out then holds the overflow
// character (once for a bad number, in every place for a number that does not fit).
char *str_edit(const char *number, const char *mask, char *out);

// Adds the mask's integer and fraction digit places to the counters; returns their sum.
int count_digits_edit_fmt(const char *mask, int *integer_digits, int *fraction_digits);

// The mask's length, less one when it holds the implied decimal point 'V'.
int len_edit_str(const char *mask);

}  // extern "C"
