// msqlib's shared-memory functions: the host's, as AlShmSetCombo handed them over.
#pragma once
#include "al_1/shm.h"

namespace msqlib {

// The host's table; null before AlShmSetCombo.
const ShmComboHooks *host_shm();

}  // namespace msqlib
