// POSIX record locks over Windows byte-range locks, for the set-lock command (6) only; the
// descriptor's locks are kept until al_fcntl_close (declared in hal/hal_win_posix.h with
// al_fcntl, which every file sees as fcntl).
#pragma once

struct flock;

extern "C" {

// 0 on success, -1 with errno and the last-error code set; a conflict with another
// process's lock fails at once with EACCES.
int WinSetlk(struct flock *request, int fd, int command);

}  // extern "C"
