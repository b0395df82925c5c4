// The company map's copy in the installation's shared memory.
#pragma once

struct CompnrSpec;

extern "C" {

// 0 when the anchor exists (made when the slot is empty) or there is no pointer table; -1 otherwise.
int compnrCheckShmData(void);
// The scope list of the environment string in shared memory, as a list of this process; null when none.
CompnrSpec *compnrFindInfo(const char *environment);
// Copies the list under the environment string. 0 (copied, found there, or nothing to copy
// into), -1 shared memory exhausted, -2 an earlier copy of this process failed.
int compnrToShMemory(const char *environment, const CompnrSpec *list);
// Prints every environment of the shared copy, marking the process's own.
void compnrPrintShmData(const char *own);
// 1 when the installation's shared memory holds the anchor.
int compnrUsesShm(void);
// Frees a process list.
void compnrFreeList(CompnrSpec *list);

}  // extern "C"
