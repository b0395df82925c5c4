// The scripted driver of the request-layer tests.
#include "scripted_peer.h"

#include <sys/socket.h>
#include <unistd.h>

#include "al_1/stream.h"

namespace dbc_test {

// Plays the far side of a connection from a prepared answer, with no second thread. The answer
// must therefore fit in the socket's buffers, or the write here blocks. Streams are handed out
// until request() closes them.
ScriptedPeer::ScriptedPeer(const std::string &answer, bool tolerate) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    peer_ = pair[1];
    size_t done = 0;
    while (done < answer.size()) {
        ssize_t n = write(peer_, answer.data() + done, answer.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    shutdown(peer_, SHUT_WR);
    ipc_connect *connection = creat_fd_connect(IPC_CLIENT | IPC_SOCKET, pair[0], pair[0], 0);
    streams_ = {connection->input, connection->output};
    if (tolerate) ipc_control(streams_.input, IPC_CTL_TOLERATE_ON, nullptr);
}

std::string ScriptedPeer::request() {
    if (!closed_) {
        // The client's side must be closed before the loop below, which otherwise waits for an end
        // of file that does not come.
        sclose(streams_.output);
        sclose(streams_.input);
        closed_ = true;
    }
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = read(peer_, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
    return bytes;
}

ScriptedPeer::~ScriptedPeer() {
    request();
    if (peer_ >= 0) close(peer_);
}

}  // namespace dbc_test
