// Keyed text files under lib/textinf of the installation, such as the event message templates.
#pragma once

extern "C" {

// Called with each entry's key and decoded text; a non-zero result stops the reading.
typedef int (*TxtflEntryFn)(void *user_data, const char *key, const char *text);

// Reads "lib/textinf/<name>0<language>" and calls callback for each entry in file order.
// The first non-zero callback result, 0 when none stopped it, -1 without callback or file.
int al_txtfl_read(void *user_data, TxtflEntryFn callback, const char *name, char language);

// Prints the file's entries to standard output, each text made printable and cut to 110.
int al_txtfl_dump(const char *name, char language);

}  // extern "C"
