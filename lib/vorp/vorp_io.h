// The file's state, shared by the writer and the reader.
#pragma once

#include <string>

enum VorpIoMode { VORP_IO_CLOSED = 0, VORP_IO_READING = 1, VORP_IO_APPENDING = 2, VORP_IO_FAILED = 3 };

struct VorpIo {
    int fd = -1;
    int mode = VORP_IO_CLOSED;
};

VorpIo &vorp_io();
// The path records go to: resource vorplog, or the default file when it is empty.
std::string vorp_append_path();
// Opens the path for appending: only a regular file of the effective user with one link,
// never through a symbolic link, created 0600. The descriptor, or -1 after a log message
// that names the path and the reason.
int vorp_open_append(const std::string &path);
// Opens the path (empty: standard input) for reading, regular files only; -1 on failure.
int vorp_open_read(const std::string &path);
// The default file: the temporary directory and "vorp." with the process id.
std::string vorp_default_path();
