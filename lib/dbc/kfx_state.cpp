// The client's process-wide state and its trace bits.
#include "dbc/kfx_client.h"

extern "C" {
kfx_info_t kfx_info;
long KFX_DEBUG;
}
