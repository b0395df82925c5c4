// pwrite for the Windows build (hal_win_pwrite.cpp): a write at an offset through an
// OVERLAPPED position. Unlike POSIX it moves the descriptor's position too.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

ssize_t pwrite(int fd, const void *bytes, size_t count, int64_t offset);
