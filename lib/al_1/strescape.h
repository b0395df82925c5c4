// The escape notation of resource values and message texts: reading it into bytes
// (make_string) and writing bytes back as printable escapes (to_ascii).
#pragma once

extern "C" {

// Writes the bytes that the notation in `text` stands for, NUL-terminated; returns the number
// written, or 0 when the text ends in the middle of an escape. `out` needs strlen(text) + 1 bytes.
int make_string(const char *text, char *out);
// With `keep` non-zero, "\\" stays two backslashes and an escape of 0 stays "\0", so the
// result can be read again.
int make_string_filtered(const char *text, char *out, int keep);

// At most n digits of the base at *cursor; the cursor moves past them; 0 without a digit.
int dec(const char **cursor, int n);
int hex(const char **cursor, int n);
int oct(const char **cursor, int n);

// Writes at most max_out bytes (8192 for -1) for at most max_in bytes of text (8192 for -1),
// NUL-terminated when room remains; returns the number of bytes written. The mode is a base
// (8 octal, 10 decimal, else hexadecimal) plus 100 (blanks kept), 200 (also UXS characters
// copied whole) or 300 (as 200, and only bytes 128-154 of the high ones escaped).
int to_ascii_len(const char *text, char *out, int mode, int max_in, int max_out);
int to_ascii(const char *text, char *out, int mode);
// to_ascii with mode 108 into a static buffer, valid until the next call.
char *unctrl_str(const char *text);

// The 16-bit code of one key notation ("\e", "^A", "~x", "f1" ... "F20", "\0x41", ...).
int make_ascii16(const char *text);

}  // extern "C"
