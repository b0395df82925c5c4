// fork and exec of a local driver. Everything the child needs is built before the fork, so
// the child only adjusts descriptors, executes, and on failure reports errno and _exits.
#include "nw_1/child_start.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "al_1/log.h"
#include "al_1/process_identity.h"
#include "al_1/user_info.h"
#include "nw_1/ipc.h"

// Starts a driver program as a child process and tells the caller whether its exec worked.
// ipc_start_child builds the title, arguments and environment, forks, and then waits on a status
// pipe. A successful exec closes the child's end, so the parent reads end of file; a failed one
// sends its errno through it.
extern char **environ;

namespace {

constexpr const char *kInfoVariable = "PROCESS_SET_INFO";

// The result points into texts, which must stay alive and unchanged until execve has used it. The
// closing null is how execve finds the end of the list.
std::vector<char *> pointers(std::vector<std::string> &texts) {
    std::vector<char *> out;
    for (std::string &t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

std::vector<std::string> child_environment(const std::string &title) {
    std::vector<std::string> env;
    size_t prefix = strlen(kInfoVariable);
    // An inherited value is dropped so that the child sees just one. The test for '=' keeps
    // variables that merely begin with the same name.
    for (char **e = environ; e && *e; ++e)
        if (!(strncmp(*e, kInfoVariable, prefix) == 0 && (*e)[prefix] == '=')) env.emplace_back(*e);
    env.push_back(std::string(kInfoVariable) + "=" + title);
    return env;
}

void write_errno(int fd, int value) {
    ssize_t ignored = write(fd, &value, sizeof value);
    (void)ignored;
}

}  // namespace

// The process number is the caller's, since the title is made before the fork. Server db, user u1,
// LOGNAME u2, process 42 and kind p, without a process set, give "db (u1[u2]:42/p)".
std::string ipc_child_title(const char *server, const char *kind) {
    const char *user = user_info.user_name;
    std::string login;
    if (const char *name = getenv("LOGNAME"); name && strcmp(name, user) != 0) login = std::string("[") + name + "]";
    const char *set = BaseProcessSetGet();
    std::string pset = set && *set ? std::string("<") + set + ">" : "";
    return std::string(server) + " (" + user + login + ":" + std::to_string(getpid()) + "/" + kind + pset + ")";
}

int ipc_start_child(const ipc_server_info *entry, const char *kind, const std::vector<std::string> &args,
                    const std::vector<int> &keep, const std::vector<int> &close_in_child) {
    std::string title = ipc_child_title(entry->name, kind);
    std::vector<std::string> argv_texts{title};
    argv_texts.insert(argv_texts.end(), args.begin(), args.end());
    std::vector<std::string> env_texts = child_environment(title);
    std::vector<char *> argv = pointers(argv_texts), envp = pointers(env_texts);
    int status_pipe[2];
    if (pipe2(status_pipe, O_CLOEXEC) != 0) {
        LOG_MESG("ipc", LOG_DEST_FILE, "Create pipe failed on %s : %d", entry->program, errno);
        return -1;
    }
    pid_t pid = fork();
    if (pid < 0) {
        LOG_MESG("ipc", LOG_DEST_FILE, "Fork failed : %d", errno);
        close(status_pipe[0]);
        close(status_pipe[1]);
        return -1;
    }
    if (pid == 0) {
        close(status_pipe[0]);
        for (int fd : close_in_child) close(fd);
        for (int fd : keep) {
            int flags = fcntl(fd, F_GETFD);
            // Done in the child, whose descriptor flags are its own: the parent's descriptors keep
            // their close-on-exec mark and do not leak into other children.
            if (flags >= 0) fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
        }
        execve(entry->program, argv.data(), envp.data());
        write_errno(status_pipe[1], errno);
        // _exit skips the exit handlers and stdio buffers copied from the parent, which exit would
        // run and flush a second time.
        _exit(1);
    }
    // Without this close the parent would hold a write end itself and the read below would never
    // see the end of the pipe.
    close(status_pipe[1]);
    int child_errno = 0;
    ssize_t got;
    do {
        got = read(status_pipe[0], &child_errno, sizeof child_errno);
    } while (got < 0 && errno == EINTR);
    close(status_pipe[0]);
    if (got == 0) return pid;
    if (got != static_cast<ssize_t>(sizeof child_errno)) child_errno = errno;
    LOG_MESG("ipc", LOG_DEST_FILE, "Exec failed on %s : %d", entry->program, child_errno);
    int status;
    // The child has reported its failure and is ending; it is reaped here because the caller gets
    // no pid to wait for.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return -1;
}
