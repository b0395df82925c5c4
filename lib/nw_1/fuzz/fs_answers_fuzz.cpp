// The file-server client reading whatever a server may answer: a fixed series of requests
// runs against answers taken from the input. Nothing may crash, hang or read out of bounds.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "al_1/stream.h"
#include "al_1/stream_seams.h"
#include "nw_1/fs_client.h"
#include "nw_1/ipc.h"

namespace {

int server_end = -1;
int client_end = -1;

int start(const ipc_server_info *entry, IpcStreams *streams, int, const char *const *) {
    if (client_end < 0) return -1;
    ipc_connect *c = creat_fd_connect(entry->flags, client_end, client_end, 0);
    if (!c) return -1;
    streams->input = c->input;
    streams->output = c->output;
    client_end = -1;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The answers must fit the socket's buffer, since nobody reads them while they are written.
    if (size > 32768) return 0;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
    client_end = pair[0];
    server_end = pair[1];
    if (size && write(server_end, data, size) != static_cast<ssize_t>(size)) {
        close(pair[0]);
        close(pair[1]);
        return 0;
    }
    shutdown(server_end, SHUT_WR);
    ipc_remote_start = start;
    remote_files_install();

    char buffer[512];
    if (Stream *s = sopen("fuzzhost!/f", "r+")) {
        sread_blok(buffer, sizeof buffer, s);
        sseek(s, 3, 0);
        struct stat st;
        stream_fstat(s, &st);
        stream_islocked(s, 2, 0, 1);
        stream_isBinModeCompatible(s);
        sclose(s);
    }
    struct stat st;
    stream_stat("fuzzhost!/f", &st);
    if (StreamDir *d = stream_opendir("fuzzhost!/d")) {
        int kind;
        long v1, v2;
        for (int i = 0; i < 8 && stream_readdir(d, 0, &kind, &v1, &v2); ++i) {
        }
        stream_closedir(d);
    }
    int value1;
    long value2;
    stream_diskinfo("fuzzhost!/d", buffer, sizeof buffer, &value1, &value2);
    close_stream_servers();
    if (client_end >= 0) close(client_end);
    close(server_end);
    return 0;
}
