// The environment a child program gets: KELOHOME and the library search path.
#pragma once

extern "C" {

int setSystemVars(const char *directory);
// prepend bit 1: the directory goes in front of LD_LIBRARY_PATH instead of at its end.
int setSystemVarsEx(const char *directory, int prepend);

}  // extern "C"
