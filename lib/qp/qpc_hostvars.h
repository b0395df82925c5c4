// Host variables of a handle and the pseudo variables of CURRENT_DATE and CURRENT_TIMESTAMP.
#pragma once

#include "qpc_tree.h"

// The handle's variable of that exact name, created with type 4 and prepended when new;
// null when memory is refused.
QpcHostvar *add_hostvar(SqlId *handle, const char *name);
// The pseudo variable behind CURRENT_DATE (timestamp 0) or CURRENT_TIMESTAMP (1), made on
// first use: empty name, a QpLong value, type NUMBER.
QpcHostvar *pseudo_hostvar(SqlId *handle, int timestamp);
// The operand of a host variable token (colon included).
QpOperand *hostvar_operand(const char *token_text);
