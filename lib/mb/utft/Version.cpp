// The library's own identification tables and version answers.
#include <cstdio>

#include "mb/utft/UxsConvert.h"

namespace {

#define UXS_IDENT_PREFIX "@(#)(UC ) "

// The position is the code that get_version answers, from 0 for the port number to 8 for the build
// type. Labels are padded to 12 characters so that every value starts at the same offset.
const char* const cPortIdent[] = {
    UXS_IDENT_PREFIX "Port number : 64",
    UXS_IDENT_PREFIX "Build date  : " __DATE__ " " __TIME__,
    UXS_IDENT_PREFIX "System name : " UXSCONVERT_SYSTEM,
    UXS_IDENT_PREFIX "Machine     : " UXSCONVERT_MACHINE,
    UXS_IDENT_PREFIX "OS release  : " UXSCONVERT_OS_RELEASE,
    UXS_IDENT_PREFIX "Compile     : " UXSCONVERT_COMPILER,
    UXS_IDENT_PREFIX "Link        : " UXSCONVERT_COMPILER,
    UXS_IDENT_PREFIX "DB version  : -.-",
    UXS_IDENT_PREFIX "Build type  : 64-bit build (" UXSCONVERT_BUILD_TYPE ")",
    nullptr,
};
// Leaves out the closing null pointer; adding an entry means raising this too.
constexpr int cPortIdentCount = 9;
constexpr int cIdentValueOffset = 24;  // prefix (10) + label (12) + ": "

const char* const cConfigurationIdent[] = {
    UXS_IDENT_PREFIX "element * zamo/utft-core",
    nullptr,
};

// The version digits are repeated here, in the two arrays below and in the answer to code 100, so
// a new release changes them all.
const char* const cVersionIdent = UXS_IDENT_PREFIX "libUxsConvert 6.2 (6.2.0.1)";

constexpr int cRelease[2] = {6, 2};
constexpr int cVersion[4] = {6, 2, 0, 1};

// The copy of the version module: the tables a version question answers from.
const char* const* sPortIdent = nullptr;
const char* const* sConfigurationIdent = nullptr;
// Shared by codes 101, 104 and 105: a later call overwrites the text an earlier one returned, so
// callers that keep it must copy it.
char sVersionText[64];

void set_port_ident(const char* const* table) { sPortIdent = table; }
void set_cs_ident(const char* const* table) { sConfigurationIdent = table; }

const char* get_version(int code) {
  if (code >= 0 && code < cPortIdentCount) {
    // Returns a pointer into the table's own string, past the prefix and label: code 0 gives "64".
    return sPortIdent != nullptr && sPortIdent[code] != nullptr ? sPortIdent[code] + cIdentValueOffset : "unknown";
  }
  switch (code) {
    case 100:
      return "zamo 6.2";
    case 101:
      std::snprintf(sVersionText, sizeof sVersionText, "%1d.%1d", cRelease[0], cRelease[1]);
      return sVersionText;
    case 102:
      return "Copyright the zamo developers.";
    case 103:
      return "libUxsConvert";
    case 104:
    case 105:
      std::snprintf(sVersionText, sizeof sVersionText, "%d.%d.%d.%d", cVersion[0], cVersion[1], cVersion[2],
                    cVersion[3]);
      return sVersionText;
    case 106:
      return "release build: " __DATE__ " " __TIME__;
    default:
      return "unknown";
  }
}

}  // namespace

extern "C" {

const char* const* get_libUxsConvert_ident(void) { return cPortIdent; }
const char* const* get_libUxsConvert_csident(void) { return cConfigurationIdent; }
const char* get_libUxsConvert_versident(void) { return cVersionIdent; }

const char* get_libUxsConvert_version(int code) {
  // The table pointers start out null, so without this step codes 0 to 8 would answer "unknown".
  // Repeating it on each call is harmless.
  set_port_ident(cPortIdent);
  set_cs_ident(cConfigurationIdent);
  return get_version(code);
}

}  // extern "C"
