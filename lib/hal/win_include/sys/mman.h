// File mappings of descriptors, as the portable files use them, over CreateFileMapping
// (hal_win_mman.cpp). Only shared mappings of a whole range of a file are made.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#define PROT_READ 1
#define PROT_WRITE 2
#define MAP_SHARED 1
#define MAP_POPULATE 0  // views are faulted in on use
#define MAP_FAILED (reinterpret_cast<void *>(-1))

// A read-only view ends at the end of the file, which a Windows mapping may not pass; a
// writable one grows the file to offset + length. MAP_FAILED with errno when it fails.
void *mmap(void *address, size_t length, int protection, int flags, int fd, int64_t offset);
int munmap(void *address, size_t length);
