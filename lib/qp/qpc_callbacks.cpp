// The callbacks of the classic processor and the where-used records of a parse.
#include "qpc_callbacks.h"

#include <string>

#include "qpc_where_used.h"

int parse_mode = 0;

void qpc_where_used(const char *name, int kind) {
    if (parse_mode == 2 && qpc_callbacks.where_used != nullptr) qpc_callbacks.where_used(name, kind);
}

void qpc_where_used_var(const char *name, int kind) {
    if (parse_mode == 2 && name[0] != '\0' && !(name[0] >= '0' && name[0] <= '9')) where_used_collect(name, kind);
}
