// Allocation of tree records under the current handle.
#include "qpc_tree.h"

SqlId *Qpc_top;

void *qpc_alloc(long size) { return mal_allocater(size, MAL_ID | MAL_ZERO, Qpc_top->mal_id); }
