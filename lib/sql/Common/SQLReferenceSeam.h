// Whether referential integrity is disabled for the process. The row actions will switch it
// through kfx_disable_references; until then this flag stands in for it.
#pragma once

#include "sql/include/SQLBasicTypes.h"

Bool SQLReferencesDisabled();
// Sets the process's state (tests and the row actions' start-up).
void SQLSetReferencesDisabled(Bool disabled);
