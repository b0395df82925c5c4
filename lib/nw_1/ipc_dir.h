// The in-process channel: one chunk stream per process that carries the requests to an
// in-process driver library and its answers (they strictly alternate, so both directions
// share it), and the pending result set whose bytes follow the chunks without being copied.
//
// This module is linked into the program and, as a private copy, into every driver
// library. The program's copy owns the stream; IpcDirSetCombo, called by the program on the
// library's copy, points the library's four channel pointers at the program's functions, so
// both sides work on the program's one stream.
#pragma once

#include <cstdint>

#include "nw_1/ipc.h"

struct RDS;
struct Stream;

// Reads length bytes at offset of a result set into buffer; 0, or -1 on failure (the
// classic processor's reader, rds_read).
typedef int (*IpcDirRdsReadFn)(RDS *set, uint32_t offset, void *buffer, uint32_t length);

// Chunk stream layout: 1024 slots of 4096 bytes, each allocated from the runtime allocator
// the first time the write position reaches it and kept for reuse. Fewer than 4194304
// unread bytes fit.
constexpr int IPC_DIR_CHUNKS = 1024;
constexpr long IPC_DIR_CHUNK_SIZE = 4096;
constexpr long IPC_DIR_LIMIT = IPC_DIR_CHUNKS * IPC_DIR_CHUNK_SIZE;
// Pending result-set bytes move into the chunks in pieces of at most this many bytes.
constexpr uint32_t IPC_DIR_RDS_PIECE = 1024;

extern "C" {

// The channel functions both sides call; they start out at the do_dir_fd_* functions of
// the same copy of this module.
extern IpcReadFn dir_fd_read;
extern IpcWriteFn dir_fd_write;
extern IpcCloseFn dir_fd_close;
extern IpcCleanFn dir_fd_clean;

// The pending result set (free while ipc_dir_bytes_in_rds is 0): the set, its reader, the
// bytes not yet read and the offset of the next one. The program's copy is the one in use;
// a library reads these bytes through dir_fd_read, never through its own copy.
extern RDS *ipc_dir_rds;
extern IpcDirRdsReadFn ipc_dir_rds_read;
extern uint32_t ipc_dir_bytes_in_rds;
extern uint32_t ipc_dir_offset_in_rds;

// Copies min(size, available) bytes: first the unread chunk bytes, then pending result-set
// bytes. A read that takes everything empties the stream (next write starts in chunk 0).
// Returns the count (0 when size is 0 or nothing is there), -1 when the pending reader fails.
long do_dir_fd_read(ipc_connect *connection, void *buffer, long size);
// Moves pending result-set bytes into the chunks, then appends length bytes. Returns
// length; -1 when the unread bytes would reach IPC_DIR_LIMIT (logged "Buffer overflow in
// combined Qshell/driver." under "dir_fd_write"; nothing is appended) or memory fails.
long do_dir_fd_write(ipc_connect *connection, const void *bytes, long length);
// Stream close of a channel: on the second close of a library connection forgets its main
// loop and clears ComboStarted; then detach_ipc_connect with do_dir_fd_clean. The library
// stays loaded.
int do_dir_fd_close(ipc_connect *connection);
// Clears the error number; nothing else.
void do_dir_fd_clean(ipc_connect *connection);

// Points this copy's four channel functions at the given ones and marks this copy as one
// whose channel belongs to a host (called by the program on a library's copy).
void IpcDirSetCombo(IpcReadFn read, IpcWriteFn write, IpcCloseFn close, IpcCleanFn clean);
// 1 once IpcDirSetCombo has been called on this copy, else 0 (always 0 in the program).
int isComboDriver(void);

// Registers a result set as pending instead of writing its bytes, when stream is an
// in-process channel (after flushing it) and no set is pending: 1. 0 when the stream is not
// in-process or a set is pending, -1 when the flush fails. The classic processor's direct
// transfer hook.
int ipc_dir_register_rds(Stream *stream, RDS *set, uint32_t size, IpcDirRdsReadFn reader);

// Unread bytes in the chunks plus pending result-set bytes.
long ipc_dir_available(void);
// Frees the chunks and forgets a pending set (tests; the stream must be empty).
void ipc_dir_release(void);

}  // extern "C"
