// The transport error code that the Init command reads after a failed log-on.
#include "nw_1/ipc.h"

namespace {
int transport_error = NW_OK;
}

extern "C" int nw_geterror(void) { return transport_error; }
extern "C" void nw_seterror(int code) { transport_error = code; }
