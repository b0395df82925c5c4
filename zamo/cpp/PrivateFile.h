// Files that may hold secrets (the trace, the input capture): owner-only, never
// opened through a symbolic link.
#pragma once

#include <cstdio>

// Opens path for writing, created with mode 0600, appending or truncating; refuses a
// symbolic link or anything but a regular file and narrows an existing file to 0600.
// Returns an unbuffered stream, or null with errno set.
std::FILE *openPrivateFile(const char *path, bool append);
