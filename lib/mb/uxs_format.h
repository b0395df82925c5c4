// UXS text used as a printf format: hiding the '%' bytes inside four-byte characters.
#pragma once

extern "C" {

// Copies at most len - 1 bytes of in to out and terminates it; in the three bytes after
// each lead byte, hide set turns '%' into 0x01, hide clear turns 0x01 back into '%'.
// Returns the number of bytes replaced.
int UXSprep_fmt(char *out, const char *in, int len, int hide);

}  // extern "C"
