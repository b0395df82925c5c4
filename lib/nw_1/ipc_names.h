// Internal pieces of the transport shared between its files.
#pragma once

#include <sys/stat.h>

#include <string>

struct ipc_server_info;

// A remote name "host!server" or ":user:password:root@host!server"; 0, or -1 after logging.
int parse_remote_name(const char *name, ipc_server_info *info);
// The text of a file, only when it is a regular file; false (errno set) otherwise.
bool read_regular_file(const char *path, std::string *text, long *mtime_ns, long *size);
// What tells a changed file from the one read (its modification time).
long file_change_stamp(const struct stat &st);
void ipc_forget_driver_list();
void ipc_forget_remote_hosts();
