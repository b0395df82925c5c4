// Process-wide state of the shared-memory link, shared by the files of the segment module.
#pragma once

#include <string>

#include "al_1/shm.h"
#include "al_1/shm_common.h"
#include "al_1/shm_layout.h"

struct ShmState {
    ShmHead *node = nullptr;  // the first segment, null while not linked
    int num_links = 0;        // links of this process not yet undone
    int num_segs = 0;         // segments attached here; also the next entry to attach
    int semid = -1;
    bool out_of_space_reported = false;
    ShmBrkErrHandlerFn brk_handler = nullptr;
    bool combo = false;
    ShmComboHooks hooks{};
};

ShmState &shm_state();

// Attaches a segment, at address when one is given; null on failure (logged).
char *shm_attach(int shmid, char *address);
// Links the first segment by key; null when there is none or it cannot be attached.
ShmHead *shm_link_first_segment();
// Attaches the used entries this process has not attached yet; the caller holds the lock.
// 0, or 1 when the maximum is reached or an attach fails.
int shm_attach_new_segments(ShmState &state);
void shm_report_out_of_space();
// Removes the used segments from the highest down to first_index; 0, or -1.
int shm_remove_segments(int first_index);
// Detaches everything this process attached and forgets the link.
void shm_detach_all(ShmState &state);

// Links the area for one call when the process has not; *linked_here tells whether to
// unlink at the end. 0, or 1 when it cannot be linked.
int shm_link_for_call(bool *linked_here);
// In combined mode: the common pointers of the host's attachment.
void shm_take_host_pointers();

int shm_lock(int semid);
int shm_unlock(int semid);
