// Storage of the runtime's debug mask.
#include "al_1/debug_level.h"

extern "C" {
int DEBUG_LEVEL = 0;
}
