// The Windows build has no shared area yet: the process is never linked, so the callers take
// their private paths (files read into the process's own memory).
#include <cerrno>

#include "al_1/shm.h"
#include "al_1/shm_directory.h"

extern "C" {
void **qshellptrs = nullptr;
}

extern "C" int shm_linked(void) { return 0; }

extern "C" void *shm_brk(long) {
    errno = ENOSYS;
    return nullptr;
}

void *ShmInitGlobals(ShmAllocFn, void **) { return nullptr; }

int ShmAddOrReplaceObject(const char *, const char *, const char *, int, void *, const struct stat *) { return -1; }

void *ShmSearchUxsObject(const char *, Stream *, struct stat *) { return nullptr; }
