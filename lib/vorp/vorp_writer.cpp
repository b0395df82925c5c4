// Appending records: pending records first, then the record, each header and record in one
// append write so that records of processes appending to the same file stay whole.
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <new>
#include <string>

#include "vorp/vorp_io.h"
#include "vorp/vorp_process.h"

namespace {

struct Pending {
    int type;
    std::string bytes;
};

std::deque<Pending> &pending() {
    static std::deque<Pending> list;
    return list;
}

bool openForAppend() {
    VorpIo &io = vorp_io();
    if (io.mode == VORP_IO_APPENDING) return true;
    if (io.mode != VORP_IO_CLOSED) return false;
    io.fd = vorp_open_append(vorp_append_path());
    io.mode = io.fd >= 0 ? VORP_IO_APPENDING : VORP_IO_FAILED;
    // Told after the open: telling the drivers may start one, whose records then find the
    // file open instead of opening it again.
    if (vorp_process().logfile_changed != nullptr) vorp_process().logfile_changed(vorp_get_file_name());
    return io.mode == VORP_IO_APPENDING;
}

// The process id, read once per process (a child forked later reads its own).
int32_t ownPid() {
    static int32_t pid = [] {
        pthread_atfork(nullptr, nullptr, [] { pid = 0; });
        return 0;
    }();
    if (pid == 0) pid = static_cast<int32_t>(getpid());
    return pid;
}

// One record to the open file: header and record (converted in a copy: the caller's
// record stays in host order) in one append write.
int append(int type, const void *record, int length) {
    alignas(8) unsigned char small[512];
    std::string large;
    unsigned char *bytes = small;
    size_t size = VORP_HEADER_SIZE + static_cast<size_t>(length);
    if (size > sizeof small) {
        large.resize(size);
        bytes = reinterpret_cast<unsigned char *>(large.data());
    }
    vorp_encode_header(VorpHeader{vorp_get_hid(), ownPid(), type, length}, bytes);
    std::memcpy(bytes + VORP_HEADER_SIZE, record, static_cast<size_t>(length));
    vorp_hton(type, bytes + VORP_HEADER_SIZE, length);
    ssize_t written;
    do written = write(vorp_io().fd, bytes, size);
    while (written < 0 && errno == EINTR);
    return written < 0 ? -1 : static_cast<int>(written);
}

int writeOne(int type, const void *record, int length) {
    if (length > VORP_MAX_RECORD || length < 0) return -1;
    if (length == 0) return 0;
    return append(type, record, length);
}

}  // namespace

extern "C" int vorp_write(int type, const void *record, int length) {
    if (!openForAppend()) return -1;
    if (length > VORP_MAX_RECORD || length < 0) return -1;
    while (!pending().empty()) {
        Pending oldest = std::move(pending().front());
        pending().pop_front();
        writeOne(oldest.type, oldest.bytes.data(), static_cast<int>(oldest.bytes.size()));
    }
    if (length == 0 || record == nullptr) return 0;
    return append(type, record, length);
}

extern "C" int vorp_write_to_buf(int type, const void *record, int length) {
    if (length < 0 || (length > 0 && record == nullptr)) return -1;
    try {
        pending().push_back(Pending{type, std::string(static_cast<const char *>(record), static_cast<size_t>(length))});
    } catch (const std::bad_alloc &) {
        return -1;
    }
    return 0;
}

void vorp_writer_reset() {
    vorp_io_exit();
    pending().clear();
}
