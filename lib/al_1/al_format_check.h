// Whether a printf format from an installation file may be used with one value: exactly one
// conversion, of one of the given conversion characters, with flags, width and precision
// as digits only (no '*', no length modifier, never %n); "%%" is allowed. Portable: the
// Linux build compiles it for its fuzz target.
#pragma once

// The format's conversion character, or 0 when the format may not be used.
char al_format_single_conversion(const char *format, const char *allowed);
