// The I/O multiplexer of the Windows build.
#include "nw_1/ipc_multi.h"

namespace {

bool select_mode = false;

}  // namespace

extern "C" {

void EnableSelect(void) { select_mode = true; }

int ipc_select_mode(void) { return select_mode ? 1 : 0; }

}  // extern "C"
