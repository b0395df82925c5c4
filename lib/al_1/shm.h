// The installation's shared-memory area: System V segments guarded by one semaphore (on
// Windows one named file mapping, al_shm.h), linked by every process that finds it and
// created only by the loader.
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
// The number of links this process holds (0: not linked).
int shm_linked(void);
// Attaches segments that other processes added; 0 up to date, 1 failure or not linked.
int update_shm_link(void);
// A zero-filled block of the area (size rounded up to 8), linking first when needed; null
// when the area cannot be linked or is full, EDOM for a size below 0 or above a segment.
// The block lives as long as the area; it is never freed.
void *shm_brk(long size);
// A copy of text in the area, or null (null text, or as shm_brk).
char *shm_strsave(const char *text);
// Takes and gives back the area's semaphore: 1 done, 0 failed (errno from semop).
int lock_shm(void);
int unlock_shm(void);
// The handler called when shm_brk finds the area full.
void SetShmBrkErrHandler(ShmBrkErrHandlerFn handler);
// The area's head record, or null while not linked.
void *ShmGetNode(void);
// 0, or -1 while not linked.
int setShmStepSize(long step);

// 1 created or already present, 0 failure.
int alloc_m_seg(long size, int maximum, void *address, long step);
// The pieces alloc_m_seg and shm_brk build an area from. create_shmsem makes the semaphore
// of a new area at 1 (Windows: its mutex and the two SHMSERV semaphores, kept by this
// process): the semaphore's id (Windows 0), or -1 (logged, shm_errno 1).
int create_shmsem(void);
// Removes the semaphore of that id (Windows: closes the handles create_shmsem kept; the
// objects go with the last handle): 0, or -1 (logged).
int destroy_shmsem(int id);
// Creates a segment of size bytes under key (IPC_PRIVATE: a segment of its own); a key that
// already has one is refused, so that no one else's segment is taken over. Windows: the
// mapping "Global\<key>" reserved at size, not committed, kept by this process. The
// segment's id (Windows 1, the one segment), or -1 (logged, shm_errno 1).
int alloc_shm(int key, long size);
// Removes the area's segments (and semaphores): 0 done or no area, -1 failure.
int clean_shm(void);
// Empties the area and keeps its first segment: 0, or -1 when it cannot be linked.
int reset_shm(void);
// A null out prints with fprintf to standard error; 1 when the area cannot be linked.
int print_m_seg(ShmPrintFn print, void *out);

// The compatibility mode (resource shm_compat_mode) as 0 or 1; setting answers 1 when it changed.
int shm_get_compat_mode(void);
int shm_set_compat_mode(int mode);
// The shared-memory interface version (100).
int get_shm_tiv(void);

// The area as the Windows build reports it.
struct ShmAreaInfo {
    void *address;
    long total_size;
    long free_bytes;
    long attached;
};

// The host module's own entry points, in this order, for combined mode (the Windows table
// starts with the area information).
struct ShmComboHooks {
#ifdef _WIN32
    int (*area_info)(ShmAreaInfo *info);
#endif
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
