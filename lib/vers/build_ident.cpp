// This build's identification tables, filled from the values the build system generates.
#include "vers/build_ident_values.h"
#include "vers/version.h"

#define IDENT_PREFIX "@(#)(ZM ) "

extern "C" {

const char *const vers_port_ident[] = {
    IDENT_PREFIX "Port number : " ZAMO_BUILD_PORT,
    IDENT_PREFIX "Build date  : " ZAMO_BUILD_DATE " " ZAMO_BUILD_TIME,
    IDENT_PREFIX "System name : " ZAMO_BUILD_HOST,
    IDENT_PREFIX "Machine     : " ZAMO_BUILD_MACHINE,
    IDENT_PREFIX "OS release  : " ZAMO_BUILD_OS_RELEASE,
    IDENT_PREFIX "Compile flag: " ZAMO_BUILD_CFLAGS,
    IDENT_PREFIX "Link flags  : " ZAMO_BUILD_LDFLAGS,
    IDENT_PREFIX "DB version  : -.-",
    IDENT_PREFIX "Build type  : " ZAMO_BUILD_POINTER_BITS "-bit build",
    nullptr,
};

const char *const vers_config_spec[] = {
    IDENT_PREFIX "# source selection of this build",
    IDENT_PREFIX "branch " ZAMO_BUILD_BRANCH,
    IDENT_PREFIX "commit " ZAMO_BUILD_COMMIT,
    nullptr,
};

const char Vessing_set[] = "zamo " ZAMO_BUILD_VERSION;

}  // extern "C"

// The build's date and time, for the build line.
extern const char vers_build_stamp[] = ZAMO_BUILD_DATE " " ZAMO_BUILD_TIME;
