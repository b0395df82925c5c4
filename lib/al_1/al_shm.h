// What the Windows build's shared-memory area adds to the entry points of shm.h: its names,
// key and parameter path, the first segment, the SHMSERV channel and the area information.
#pragma once

#include <string>

#include "al_1/shm.h"

extern "C" {

// The parameter file "<root>/lib/shm_param" or "<root>/lib/shm_config".
const char *shm_path(void);
// The 16-bit key of a path: running sums of its lower-case characters.
int shm_key(const char *path);
// Opens the mapping of the key and maps it where its creator has it; the head, or null.
void *link_first_segment(void);
// Sends a command (1 attach, 2 detach) with its argument to SHMSERV; 0, or -1.
int shm_server_command(int command, int argument);
// SHMSERV's side: waits up to wait_ms for a command; 1 with it, 0 without one, -1 when this
// process has no channel.
int shm_server_get_command(int *command, int *argument, int wait_ms);
// Empties the area (the caller holds the lock) / refuses to remove it while others are
// attached (0, or -1).
void s_reset_shm(void);
int s_clean_shm(int all);
// {address, total size, free bytes, attached processes}: 0, or zeros and -1 when not attached.
int shm_area_info(ShmAreaInfo *info);

}  // extern "C"

// The name of the area's mutex (index 0) and semaphores (1, 2) for a parameter path.
std::string shm_object_name(const char *path, int index);
