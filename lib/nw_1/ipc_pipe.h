// The Windows build's driver channel: one duplex named pipe per started driver, its parent
// and child sides, overlapped reads and writes that complete before they return, and the
// host name.
#pragma once

#include <windows.h>

#include <string>

#include "nw_1/ipc.h"

extern "C" {

// Parent side: creates the pipe, starts entry's program with the child command line (mode 2:
// on the private desktop) and waits until that child, and no other process, connected.
// 0 with both streams set, or -1 after logging (category "ipc").
int ipc_pipe_start_child(const ipc_server_info *entry, int extra_count, const char *const *extra, int mode,
                         IpcStreams *streams);
// TRUE when the child connected; FALSE after logging when it ended first or the wait failed.
BOOL ipc_pipe_wait_child(const char *command_line, HANDLE pipe, HANDLE process);
// Child side: the connection to the parent named by argv[1] (its pid) and argv[3] (the
// sequence); 0 with both streams set, or -1 after logging.
int ipc_pipe_child_open(IpcStreams *streams, int argc, const char *const *argv, const ipc_server_info *entry);

// Up to size bytes: the count, 0 after a completed read of nothing, -1 at the end of data
// (no log line) or on an error.
long ipc_pipe_read(ipc_connect *connection, long size, void *destination);
// Starts a read into the connection's buffer: the bytes there at once, 0 while pending, -1.
long ipc_pipe_start_read(ipc_connect *connection);
// Waits at most milliseconds for the connection's read, starting one when none is pending:
// 1 when ipc_pipe_read has bytes or the end to give at once, 0 when nothing came (the read
// stays pending).
int ipc_pipe_wait_read(ipc_connect *connection, int milliseconds);
// The bytes written, or -1.
long ipc_pipe_write(ipc_connect *connection, const void *data, long length);
// 0, or -1 with an empty buffer.
int ipc_gethostname(char *buffer, int size);

// The ReadFile that the channel calls (tests count the calls).
typedef BOOL(WINAPI *IpcReadFileFn)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
extern IpcReadFileFn ipc_pipe_read_file;

}  // extern "C"

// "\\.\pipe\KeloX<parent pid in hex>.<sequence, at least 3 digits>".
std::string ipc_pipe_name(unsigned long parent_pid, int sequence);
// The process-wide sequence of pipe names: 1 for the first pipe.
int ipc_pipe_next_sequence();
// "<server>+(<user>:<pid>/PIPE<<set>>) <pid> <flags> <sequence> 0[ <extra>...]".
std::string ipc_pipe_command_line(const char *server, const char *user, unsigned long parent_pid,
                                  const char *process_set, int flags, int sequence, int extra_count,
                                  const char *const *extra);
