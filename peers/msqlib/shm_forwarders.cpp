// The library's copy of the shared-memory entry: keeps the host's function table.
#include "shm_forwarders.h"

namespace {
ShmComboHooks hooks;
bool set = false;
}  // namespace

namespace msqlib {
const ShmComboHooks *host_shm() { return set ? &hooks : nullptr; }
}  // namespace msqlib

extern "C" void AlShmSetCombo(const ShmComboHooks *table) {
    if (!table) return;
    hooks = *table;
    set = true;
}
