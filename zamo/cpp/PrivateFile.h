// Files that may hold secrets (the trace, the input capture): owner-only, never
// opened through a symbolic link or a second hard link, never another user's.
#pragma once

#include <cstdio>

// Opens path for writing, created with mode 0600, appending or truncating. Nothing is
// changed before the file is accepted: it must be a regular file of the effective user
// with one link (a symbolic link is refused); it is then narrowed to 0600 and, unless
// appending, truncated. Returns a stream with the given buffering (_IONBF, _IOLBF or
// _IOFBF), or null with errno set (EINVAL not a regular file, EPERM another user's or a
// hard-linked file, ELOOP a symbolic link).
std::FILE *openPrivateFile(const char *path, bool append, int buffering = _IONBF);
