// The installation's shared-memory area: System V segments guarded by one semaphore,
// linked by every process that finds it and created only by the loader.
#pragma once

#include <cstddef>

extern "C" {

typedef int (*ShmBrkErrHandlerFn)(void);
typedef int (*ShmPrintFn)(void *out, const char *format, ...);

// 0 linked, 1 failure.
int link_shm(void);
int link_shm_nolog(void);
// 0 detached, 1 still linked or not linked.
int unlink_shm(void);
int shm_linked(void);
// Attaches segments that other processes added; 0 up to date, 1 failure or not linked.
int update_shm_link(void);
// A zero-filled block of the area (size rounded up to 8), or null.
void *shm_brk(long size);
char *shm_strsave(const char *text);
int lock_shm(void);
int unlock_shm(void);
void SetShmBrkErrHandler(ShmBrkErrHandlerFn handler);
void *ShmGetNode(void);
int setShmStepSize(long step);

// 1 created or already present, 0 failure.
int alloc_m_seg(long size, int maximum, void *address, long step);
int clean_shm(void);
int reset_shm(void);
// A null out prints with fprintf to standard error; 1 when the area cannot be linked.
int print_m_seg(ShmPrintFn print, void *out);

int shm_get_compat_mode(void);
int shm_set_compat_mode(int mode);
int get_shm_tiv(void);

// The host module's own entry points, in this order, for combined mode.
struct ShmComboHooks {
    void *(*shm_brk)(long size);
    int (*alloc_m_seg)(long size, int maximum, void *address, long step);
    int (*print_m_seg)(ShmPrintFn print, void *out);
    int (*clean_shm)(void);
    int (*unlink_shm)(void);
    int (*shm_linked)(void);
    int (*link_shm)(void);
    int (*link_shm_nolog)(void);
    int (*lock_shm)(void);
    int (*unlock_shm)(void);
    int (*reset_shm)(void);
    void (*SetShmBrkErrHandler)(ShmBrkErrHandlerFn handler);
    void *(*ShmGetNode)(void);
    int (*update_shm_link)(void);
};
void AlShmSetCombo(const ShmComboHooks *hooks);

// Set to 1 by failed creations.
extern int shm_errno;
// The area's common-pointer table, null while not linked.
extern void **qshellptrs;

}  // extern "C"
