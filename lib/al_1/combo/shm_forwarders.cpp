// The shared-memory entry points of an in-process driver library: each forwards to the
// host program's function that AlShmSetCombo handed over, so the library works on the
// program's attachment of the area. Linked only into libraries (target shm_forwarders);
// before the call each answers as when the area cannot be linked.
#include "al_1/shm.h"

namespace {

ShmComboHooks g_host{};

}  // namespace

extern "C" {

void AlShmSetCombo(const ShmComboHooks *hooks) {
    if (hooks) g_host = *hooks;
}

void *shm_brk(long size) { return g_host.shm_brk ? g_host.shm_brk(size) : nullptr; }
int alloc_m_seg(long size, int maximum, void *address, long step) {
    return g_host.alloc_m_seg ? g_host.alloc_m_seg(size, maximum, address, step) : 0;
}
int print_m_seg(ShmPrintFn print, void *out) { return g_host.print_m_seg ? g_host.print_m_seg(print, out) : 1; }
int clean_shm(void) { return g_host.clean_shm ? g_host.clean_shm() : -1; }
int unlink_shm(void) { return g_host.unlink_shm ? g_host.unlink_shm() : 1; }
int shm_linked(void) { return g_host.shm_linked ? g_host.shm_linked() : 0; }
int link_shm(void) { return g_host.link_shm ? g_host.link_shm() : 1; }
int link_shm_nolog(void) { return g_host.link_shm_nolog ? g_host.link_shm_nolog() : 1; }
int lock_shm(void) { return g_host.lock_shm ? g_host.lock_shm() : 0; }
int unlock_shm(void) { return g_host.unlock_shm ? g_host.unlock_shm() : 0; }
int reset_shm(void) { return g_host.reset_shm ? g_host.reset_shm() : -1; }
void SetShmBrkErrHandler(ShmBrkErrHandlerFn handler) {
    if (g_host.SetShmBrkErrHandler) g_host.SetShmBrkErrHandler(handler);
}
void *ShmGetNode(void) { return g_host.ShmGetNode ? g_host.ShmGetNode() : nullptr; }
int update_shm_link(void) { return g_host.update_shm_link ? g_host.update_shm_link() : 1; }

}  // extern "C"
