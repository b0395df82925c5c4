// The process-wide state of the tree builders and the allocation of tree records.
#include "qpc_tree.h"

SqlId *Qpc_top;
QpcQuery *cur_query;
int ignore_oper;

void *qpc_alloc(long size) { return mal_allocater(size, MAL_ID | MAL_ZERO, Qpc_top->mal_id); }
