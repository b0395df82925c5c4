// The last fatal message of the process: the unexpected-exit mark, the at-exit handler
// and the driver-death handler, which send at most one "08006"/522 answer.
#pragma once

extern int _exitIsUnexpected;

// Marks the calling process as the command server itself (its children send nothing).
void markServerProcess();

extern "C" {
void _zamo_server_death(void);
void _at_exit_handler(void);
int is_shdbdbapi(void);
}
