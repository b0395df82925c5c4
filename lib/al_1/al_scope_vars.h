// Scope variables of message templates: ${name} and ${name:format} references to values
// of the process (scope 0) and of the current message (scope 1).
#pragma once

extern "C" {

// Writes the value of a reference (a name, optionally ":" and a format for date, time and
// level) into output, at most size-1 bytes and NUL-terminated. A name outside the table
// gives the configuration variable of that name, or an empty text.
void al_expand_scope_var(const char *name, char *output, int size);

}  // extern "C"
