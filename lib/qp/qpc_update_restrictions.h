// What an UPDATE or DELETE of the classic language may not change: referenced rows, foreign
// keys and the primary key.
#pragma once

#include "qpc_tree.h"

// 0 when the handle's UPDATE or DELETE keeps the restrictions (any other statement does),
// else -1 after a report.
int check_restrictions_on_update(const SqlId *id);
