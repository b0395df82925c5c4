// The chunk stream of the in-process channel and the pending result set behind it. Positions
// only go back to chunk 0 when the stream is read empty, which each answer does; the limit
// therefore bounds the write position, so no write passes the last slot.
#include "nw_1/ipc_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "al_1/log.h"
#include "al_1/mal.h"
#include "al_1/stream.h"

namespace {

// Carries the bytes of an in-process channel through memory: writes append to a row of chunks,
// reads take from the front. A registered result set forms the tail behind the chunks; its bytes
// are fetched when read, or moved into the chunks when another write must follow them. This state
// is global, not kept per connection. Reading everything resets the positions and drops the set,
// while the chunks stay allocated until ipc_dir_release.
unsigned char *g_chunks[IPC_DIR_CHUNKS];
long g_write_pos = 0;  // bytes from the start of chunk 0
long g_read_pos = 0;
bool g_combo = false;

long chunk_bytes() { return g_write_pos - g_read_pos; }

bool append(const unsigned char *bytes, long length) {
    while (length > 0) {
        // Position two chunk sizes plus 5 falls in slot 2 at offset 5; a copy stops at the chunk's
        // end and the loop goes on in the next slot.
        long slot = g_write_pos / IPC_DIR_CHUNK_SIZE;
        long at = g_write_pos % IPC_DIR_CHUNK_SIZE;
        if (!g_chunks[slot]) {
            g_chunks[slot] =
                static_cast<unsigned char *>(mal_allocater(IPC_DIR_CHUNK_SIZE, MAL_DEFAULT | MAL_FREEABLE));
            if (!g_chunks[slot]) return false;
        }
        long n = std::min(length, IPC_DIR_CHUNK_SIZE - at);
        memcpy(g_chunks[slot] + at, bytes, static_cast<size_t>(n));
        g_write_pos += n;
        bytes += n;
        length -= n;
    }
    return true;
}

void take(unsigned char *out, long length) {
    // The caller keeps length within chunk_bytes, so each slot reached here has been allocated by
    // append.
    while (length > 0) {
        long slot = g_read_pos / IPC_DIR_CHUNK_SIZE;
        long at = g_read_pos % IPC_DIR_CHUNK_SIZE;
        long n = std::min(length, IPC_DIR_CHUNK_SIZE - at);
        memcpy(out, g_chunks[slot] + at, static_cast<size_t>(n));
        g_read_pos += n;
        out += n;
        length -= n;
    }
}

// The pending set's bytes into the chunks, in pieces at its current offset.
bool move_pending() {
    unsigned char piece[IPC_DIR_RDS_PIECE];
    while (ipc_dir_bytes_in_rds > 0) {
        // A set of two and a half pieces takes three rounds, the last with half a piece.
        uint32_t n = std::min(ipc_dir_bytes_in_rds, IPC_DIR_RDS_PIECE);
        if (ipc_dir_rds_read(ipc_dir_rds, ipc_dir_offset_in_rds, piece, n) != 0) return false;
        if (!append(piece, n)) return false;
        ipc_dir_offset_in_rds += n;
        ipc_dir_bytes_in_rds -= n;
    }
    return true;
}

void make_empty() {
    g_write_pos = g_read_pos = 0;
    ipc_dir_offset_in_rds = 0;
    ipc_dir_bytes_in_rds = 0;
    ipc_dir_rds = nullptr;
    ipc_dir_rds_read = nullptr;
}

}  // namespace

extern "C" {

IpcReadFn dir_fd_read = do_dir_fd_read;
IpcWriteFn dir_fd_write = do_dir_fd_write;
IpcCloseFn dir_fd_close = do_dir_fd_close;
IpcCleanFn dir_fd_clean = do_dir_fd_clean;

RDS *ipc_dir_rds = nullptr;
IpcDirRdsReadFn ipc_dir_rds_read = nullptr;
uint32_t ipc_dir_bytes_in_rds = 0;
uint32_t ipc_dir_offset_in_rds = 0;

long ipc_dir_available(void) { return chunk_bytes() + ipc_dir_bytes_in_rds; }

long do_dir_fd_write(ipc_connect *, const void *bytes, long length) {
    if (length < 0 || (length > 0 && !bytes)) return -1;
    // The pending set counts too, because it is about to move into the chunks. At 100 bytes below
    // the limit with 60 pending, 39 more are accepted and 40 refused.
    if (g_write_pos + static_cast<long>(ipc_dir_bytes_in_rds) + length >= IPC_DIR_LIMIT) {
        LOG_MESG("dir_fd_write", LOG_DEST_FILE, "Buffer overflow in combined Qshell/driver.");
        return -1;
    }
    // The set was queued before these bytes, so it must move first or they would overtake it.
    if (!move_pending() || !append(static_cast<const unsigned char *>(bytes), length)) return -1;
    return length;
}

long do_dir_fd_read(ipc_connect *, void *buffer, long size) {
    if (size <= 0) return 0;
    auto *out = static_cast<unsigned char *>(buffer);
    long available = ipc_dir_available();
    // With 10 bytes in chunks and a fresh set of 30, a read of 25 takes 10 and then 15, leaving
    // the set at offset 15 with 15 to go.
    long n = std::min(size, available);
    long from_chunks = std::min(n, chunk_bytes());
    take(out, from_chunks);
    auto from_set = static_cast<uint32_t>(n - from_chunks);
    if (from_set > 0) {
        if (ipc_dir_rds_read(ipc_dir_rds, ipc_dir_offset_in_rds, out + from_chunks, from_set) != 0) return -1;
        ipc_dir_offset_in_rds += from_set;
        ipc_dir_bytes_in_rds -= from_set;
    }
    if (n == available) make_empty();
    return n;
}

int do_dir_fd_close(ipc_connect *connection) {
    // The flag is already set only at the second close. The test must come before
    // detach_ipc_connect, which sets it at the first and frees the record at the second.
    if ((connection->flags & IPC_HALF_CLOSED) && connection->library) {
        connection->main_loop = nullptr;
        ComboStarted = 0;
    }
    return detach_ipc_connect(connection, do_dir_fd_clean);
}

void do_dir_fd_clean(ipc_connect *) { errno = 0; }

void IpcDirSetCombo(IpcReadFn read, IpcWriteFn write, IpcCloseFn close, IpcCleanFn clean) {
    // The four functions are replaced together or not at all.
    if (!read || !write || !close || !clean) return;
    dir_fd_read = read;
    dir_fd_write = write;
    dir_fd_close = close;
    dir_fd_clean = clean;
    g_combo = true;
}

int isComboDriver(void) { return g_combo ? 1 : 0; }

int ipc_dir_register_rds(Stream *stream, RDS *set, uint32_t size, IpcDirRdsReadFn reader) {
    ipc_connect *channel = ipc_connection_of(stream);
    // 0 means the set was not taken and nothing changed; only one set can be pending at a time.
    if (!channel || !(channel->flags & IPC_INPROCESS) || ipc_dir_bytes_in_rds > 0 || size == 0 || !reader) return 0;
    // Bytes still buffered in the stream belong before the set; flushed later, they would land
    // behind it.
    if (sflush(stream) != 0) return -1;
    // Only the pointer is kept, so the set must stay valid until it is read out, moved into the
    // chunks or released.
    ipc_dir_rds = set;
    ipc_dir_rds_read = reader;
    ipc_dir_bytes_in_rds = size;
    ipc_dir_offset_in_rds = 0;
    return 1;
}

void ipc_dir_release(void) {
    make_empty();
    for (unsigned char *&chunk : g_chunks) {
        if (chunk) mal_free(chunk);
        // The null makes append allocate the chunk anew if the channel is used again.
        chunk = nullptr;
    }
}

}  // extern "C"
