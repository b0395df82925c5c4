// Bounded copying and trimming of texts.
#pragma once

extern "C" {

// Copies at most n characters of text, stopping after a copied NUL. With `terminate` a NUL
// always follows the copied characters (out needs n + 1 bytes) and the position after it is
// returned; without, the position of the copied NUL, or the one after the n characters.
char *ncopystr(char *out, const char *text, int n, int terminate);
// Removes trailing blanks in place.
char *strip(char *text);
// Removes trailing white space (blank, tab, newline, vertical tab, form feed, carriage return).
char *strip_whitespace(char *text);

}  // extern "C"
