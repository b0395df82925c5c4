// Starting a local driver program: its argument vector, PROCESS_SET_INFO, fork and exec
// with a close-on-exec status pipe that reports an exec failure to the parent.
#pragma once

#include <string>
#include <vector>

struct ipc_server_info;

// The descriptive first argument: "%s (%s%s:%s/<kind>%s)".
std::string ipc_child_title(const char *server, const char *kind);

// Forks and executes entry's program with argv [title, args...] and PROCESS_SET_INFO=title,
// the descriptors in keep left open in the child (their close-on-exec mark cleared) and
// close_in_child closed. The child's pid, or -1 after logging (fork or exec failure; a child
// whose exec failed is reaped).
int ipc_start_child(const ipc_server_info *entry, const char *kind, const std::vector<std::string> &args,
                    const std::vector<int> &keep, const std::vector<int> &close_in_child);
