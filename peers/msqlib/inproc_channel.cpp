// Reads and writes through the channel functions the host set on this library's copy of
// the chunk-stream module.
#include "inproc_channel.h"

#include "nw_1/ipc_dir.h"

namespace msqlib {

size_t InprocChannel::read(void *out, size_t n) {
    long got = dir_fd_read(connection_, out, static_cast<long>(n));
    if (got < 0) throw msqlite::ChannelEnd("the in-process stream failed");
    return static_cast<size_t>(got);
}

void InprocChannel::write(const void *bytes, size_t n) {
    if (dir_fd_write(connection_, bytes, static_cast<long>(n)) != static_cast<long>(n))
        throw msqlite::ChannelEnd("the in-process stream refused the answer");
}

}  // namespace msqlib
