// Loading shared libraries by logical name along the installation's library search path.
#pragma once

#include <cstddef>

// Load flags of sli_load.
enum SliLoadFlags : unsigned {
    SLI_TRY_NAME = 1,       // the given name first, as a path
    SLI_SEARCH = 2,         // the logical name along the search path
    SLI_NO_LIB_PREFIX = 4,  // "%s.so" / "%s.a" instead of "lib%s.so" / "lib%s.a"
};

// Lookup mode 1: the library variable from the environment and the short search path.
#define SLI_MODE_ENVIRONMENT 1

extern "C" {

void *sli_load(const char *name, const char *variable, unsigned flags, int mode);
void *sli_open(const char *name, const char *variable);
// sli_open without log messages.
void *sli_access(const char *name, const char *variable);

void *sli_fun_sym(void *handle, const char *symbol);
void *sli_data_sym(void *handle, const char *symbol);
void *sli_sym(void *handle, const char *symbol);
void *sli_trysym(void *handle, const char *symbol);
int sli_close(void *handle);

// The bare library name of a file name; 0, or the size needed when out is too small.
size_t sli_construct_lib_name(const char *name, char *out, size_t size);
void *sli_get_version_fun_sym(void *handle, const char *name);

const char *sli_1st_libpath(const char *directories);
const char *sli_addlibpath(const char *directories);
int sli_addenvpath(const char *directories);

}  // extern "C"
