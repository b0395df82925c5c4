// The build's identification texts by number, and the version banner with the build's
// version-control selection.
#pragma once

#include <cstdio>

extern "C" {

// Identification tables of the build, null-terminated. Each entry starts with a 10-character
// prefix ("@(#)" and a 6-character tag); a port entry continues with a label padded to 12
// characters and ": ", then the value.
extern const char *const vers_port_ident[];
extern const char *const vers_config_spec[];
// The release-set version.
extern const char Vessing_set[];

enum VersionSelector : int {
    VERS_PORT_NUMBER = 0,
    VERS_BUILD_DATE = 1,
    VERS_SYSTEM_NAME = 2,
    VERS_MACHINE = 3,
    VERS_OS_RELEASE = 4,
    VERS_COMPILE_FLAGS = 5,
    VERS_LINK_FLAGS = 6,
    VERS_DB_VERSION = 7,
    VERS_BUILD_TYPE = 8,
    VERS_RELEASE_SET = 100,
    VERS_PROGRAM_VERSION = 101,
    VERS_LEGAL_NOTICE = 102,
    VERS_PRODUCT_NAME = 103,
    VERS_FILE_VERSION = 104,
    VERS_PRODUCT_VERSION = 105,
    VERS_BUILD_LINE = 106,
};

// The text for a selector ("unknown" for any other); formatted texts live in a static buffer
// valid until the next call.
const char *get_version(int selector);

// Banner on standard error: print_version_ex with 1 for a non-zero argument, else 3, then
// the version-control selection of the build.
void print_version(short brief);
// Flag 1: product version and port identification; flag 2: the database version.
void print_version_ex(int flags, const char *const *ident);
// Only when the environment variable CONFIGSPEC is "PRINT".
void print_configspec(const char *const *selection);
void print_configspec_ex(FILE *to, const char *const *selection);
// For a library that prints its own tables.
void print_lib_version(const char *const *ident);
void print_lib_configspec(const char *const *selection);

// True when text begins with "Wobo".
int check_p_area(const char *text);

}  // extern "C"
