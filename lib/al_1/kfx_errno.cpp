// Storage of kfx_errno, shared by the runtime and the database client.
#include "al_1/kfx_errno.h"

extern "C" {
int kfx_errno = 0;
}
