// Wiping secrets (passwords, tickets) from memory once they have been handed on, so that
// no copy outlives its use; the compiler keeps these stores although nothing reads them.
#pragma once

#include <cstddef>
#include <string>

// Zeroes size bytes at p (null is ignored).
void wipe_secret(void *p, std::size_t size);
// Zeroes a text up to its NUL (null is ignored). The memory must be writable even when the
// pointer is not: a ticket buffer is handed out read-only and wiped by whoever used it.
void wipe_secret_text(const char *text);
// Zeroes the string's characters and empties it; its buffer stays with it.
void wipe_secret(std::string &text);
