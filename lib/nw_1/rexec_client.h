// The client of the BSD rexec service.
#pragma once

// Runs command as user on host (128 bytes; replaced by its official name) through the rexec
// service at port. The connected socket, or -1 after logging (label "ipc").
int kelo_rexec(char *host, int port, const char *user, const char *password, const char *command);
