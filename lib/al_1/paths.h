// Small path utilities: base and directory names, absolute paths and directory creation.
#pragma once

#include <sys/types.h>

extern "C" {

int PathIsAbsolute(const char *path);
char *FindFirstSlash(const char *path);
char *FindLastSlash(const char *path);
// The last '/' at or before position (the end when position is negative), or null.
char *_FindLastSlash(const char *path, int position);

// The part after the last '/', a "host!" prefix skipped first.
const char *al_basename(const char *path);
// The directory part into out (size bytes), or an internal buffer when out is null.
char *al_dirname(const char *path, char *out, int size);
// 0, or -1 when "../" would climb above the root.
int make_absolute_path(const char *path, char *out);

// 0 when the directory exists, 1 when directories were made, -1 on failure (errno set).
int make_dir(const char *path);
int os_mkdir(const char *path, mode_t mode);

}  // extern "C"
