// Names of the driver pipes and the command line that lets a child rebuild its pipe's name.
#include <cstdio>

#include "nw_1/ipc_pipe.h"

// Builds the pipe name that parent and child must agree on, and the command line that carries its
// parts. Process id 255 with sequence 7 ends in "KeloXff.007".
std::string ipc_pipe_name(unsigned long parent_pid, int sequence) {
    char name[64];
    snprintf(name, sizeof name, "\\\\.\\pipe\\KeloX%lx.%03d", parent_pid, sequence);
    return name;
}

int ipc_pipe_next_sequence() {
    static int sequence = 0;
    return ++sequence;
}

// The id is decimal here but hexadecimal in the name. ipc_pipe_child_open reads it as argv[1] and
// the sequence as argv[3], so the order must stay.
std::string ipc_pipe_command_line(const char *server, const char *user, unsigned long parent_pid,
                                  const char *process_set, int flags, int sequence, int extra_count,
                                  const char *const *extra) {
    std::string pid = std::to_string(parent_pid);
    std::string line = std::string(server) + "+(" + user + ":" + pid + "/PIPE<" + (process_set ? process_set : "") +
                       ">) " + pid + " " + std::to_string(flags) + " " + std::to_string(sequence) + " 0";
    for (int i = 0; i < extra_count; ++i) line += std::string(" ") + (extra[i] ? extra[i] : "");
    return line;
}
