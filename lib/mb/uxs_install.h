// What lib/mb reads of the installation: the mode file and configuration variables.
#pragma once

#include <cstdio>

namespace uxs {

// The mode file "lib/uxs_mbstore<release>" under the installation root, or null.
FILE *openModeFile();
// A configuration variable, or null.
const char *variable(const char *name);

}  // namespace uxs
