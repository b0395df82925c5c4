// ipc_boot: the boot-program stand-in of a remote installation. Started by the login daemon
// or rexec as <root>/bin/<name> with the client's socket as its standard input and output,
// it reads the driver vector (count, then the entries last first), maps the server name to
// a program through its own root's driver list (else <root>/bin/<server>), answers
// "ipc_boot oke" and executes the program with [description, client pid, flag word, 0, 0,
// extra arguments...]. A vector naming another root is refused.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nw_1/ipc.h"
#include "remote_started.h"

namespace {

constexpr size_t kTextMax = 4096;
constexpr long kEntriesMax = 64;
constexpr size_t kFixedEntries = 9;

bool read_text(std::string &text) { return read_zero_text(0, text, kTextMax); }

void answer(const std::string &text) {
    if (write(1, text.c_str(), text.size() + 1) < 0) _exit(1);
}

std::string program_of(const std::string &root, const std::string &server) {
    setenv("QVE", root.c_str(), 1);
    setenv("QVE_BIN", (root + "/bin").c_str(), 1);
    ipc_server_info info;
    struct stat st;
    if (stat((root + "/lib/ipc_info").c_str(), &st) == 0 && get_server_info(server.c_str(), &info, 0) == 0 &&
        (info.flags & IPC_LOCAL))
        return info.program;
    if (server.find('/') != std::string::npos || server.find("..") != std::string::npos) return "";
    return root + "/bin/" + server;
}

// The installation this program serves: the folder above the bin/ it was started from.
std::string own_root(const char *started_as) {
    std::string path = started_as != nullptr ? started_as : "";
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash < 5 || path.compare(slash - 4, 4, "/bin") != 0) return "";
    return path.substr(0, slash - 4);
}

bool same_directory(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

int main(int, char **arguments) {
    std::string text;
    if (!read_text(text)) return 1;
    if (text == "debug" && !read_text(text)) return 1;
    long count = 0;
    if (!parse_number(text.c_str(), count) || count < static_cast<long>(kFixedEntries) || count > kEntriesMax) {
        answer("ipc_boot: bad vector length");
        return 1;
    }
    std::vector<std::string> vector(static_cast<size_t>(count));
    for (long i = count; i-- > 0;)
        if (!read_text(vector[static_cast<size_t>(i)])) return 1;
    const std::string &server = vector[0];
    std::string root = own_root(arguments[0]);
    if (root.empty() || !same_directory(vector[3], root)) {
        answer("ipc_boot: root '" + vector[3] + "' is not served here");
        return 1;
    }
    std::string program = program_of(root, server);
    struct stat st;
    if (program.empty() || stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        access(program.c_str(), X_OK) != 0) {
        answer("ipc_boot: no program for server '" + server + "'");
        return 1;
    }
    answer("ipc_boot oke");
    // The daemon's receive time-out was for this exchange; the driver waits for its client.
    timeval none{0, 0};
    setsockopt(0, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
    std::vector<std::string> args{vector[8], vector[1], vector[2], "0", "0"};
    for (size_t i = kFixedEntries; i < vector.size(); ++i) args.push_back(vector[i]);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    fprintf(stderr, "ipc_boot: cannot execute %s: %s\n", program.c_str(), strerror(errno));
    return 1;
}
