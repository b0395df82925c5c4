// Reading the file back: every header and record is checked as outside input.
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "vorp/vorp_io.h"
#include "vorp/vorp_process.h"

namespace {

// One buffer for the whole process, with a byte more than the longest record for the terminator. A
// record handed out lasts only until the next vorp_read.
std::vector<unsigned char> &buffer() {
    static std::vector<unsigned char> bytes(VORP_MAX_RECORD + 1);
    return bytes;
}

// 1 whole, 0 nothing at all (end of file), -1 cut short or a read error.
int readFully(int fd, unsigned char *into, int size) {
    // A read may deliver less than asked, for instance from a pipe, so the loop goes on until size
    // is reached.
    int got = 0;
    while (got < size) {
        ssize_t n = read(fd, into + got, static_cast<size_t>(size - got));
        if (n < 0 && errno == EINTR) continue;
        // End of file counts as clean only before the first byte; five bytes of a header and then
        // the end give -1.
        if (n <= 0) return got == 0 && n == 0 ? 0 : -1;
        got += static_cast<int>(n);
    }
    return 1;
}

}  // namespace

extern "C" int vorp_read(int32_t *host_id, int32_t *pid, int *type, unsigned char **record, int *length) {
    VorpIo &io = vorp_io();
    if (io.mode == VORP_IO_CLOSED) {
        io.fd = vorp_open_read(vorp_get_file_name());
        io.mode = io.fd >= 0 ? VORP_IO_READING : VORP_IO_FAILED;
    }
    // Also refuses while the file is open for appending, and after any earlier failure.
    if (io.mode != VORP_IO_READING) return -1;
    for (;;) {
        unsigned char head[VORP_HEADER_SIZE];
        int got = readFully(io.fd, head, VORP_HEADER_SIZE);
        // The mode stays READING, so a later call can pick up records appended since.
        if (got == 0) return 0;
        VorpHeader header;
        if (got < 0 || vorp_decode_header(head, &header) != 0) {
            // Out of step with the records: nothing later can be trusted.
            io.mode = VORP_IO_FAILED;
            return -1;
        }
        unsigned char *body = buffer().data();
        if (readFully(io.fd, body, header.length) != 1 && header.length > 0) {
            *host_id = 0;
            *pid = -1;
            *type = 0xFFFF;
            *length = 0;
            *record = nullptr;
            // Only the call that meets the cut record returns -2; later ones return -1.
            io.mode = VORP_IO_FAILED;
            return -2;
        }
        // The body has already been read, so the next header follows directly.
        if (vorp_get_state(header.type) == 0) continue;
        body[header.length] = '\0';
        // Converted in place, so the caller gets host order.
        vorp_ntoh(header.type, body, header.length);
        *host_id = header.host_id;
        *pid = header.pid;
        *type = header.type;
        *length = header.length;
        *record = body;
        // The bytes consumed, at least 12, which keeps success apart from 0 at end of file.
        return VORP_HEADER_SIZE + header.length;
    }
}
