// The installation root, its temporary directory, the remote root and the release number.
#pragma once

#include <stddef.h>

extern "C" {

// Texts returned here are the runtime's own: never null unless noted, never to be freed or
// changed, valid until the matching setter replaces them.

// The installation root (getvar "QVE", else "/usr/qve", without one trailing '/'), cached.
const char *get_qve(void);
// Bit 0 selects the argument slot; bit 1 answers $QVE (or /usr/qve) without the files or the cache.
const char *get_qve_ex(int flags);
// A non-empty path replaces the root of the normal slot (copied); null or "" is ignored.
void set_qve(const char *path);
// The root of the normal slot when it is already known, else null; never reads or allocates.
const char *get_qve_if_known(void);

// The temporary directory, cached per slot (flags bit 0); null when no candidate is usable.
const char *get_qve_tmp(void);
const char *get_qve_tmp_ex(int flags);
// A non-empty path replaces the normal slot's temporary directory (copied).
void set_qve_tmp(const char *path);
// Stores a copy of path in the slot and returns it; with a warning format, refuses (logs
// the warning, returns null) a path that is not readable and writable.
const char *try_qve_tmp(const char *path, int slot, const char *warning);
const char *try_qve_tmp_ex(const char *path, int slot, const char *warning, int unused);

// Sets the remote root; the pointer is kept, not copied, so root must outlive its use. Returns root.
const char *set_qve_rem(const char *root);
// The root set by set_qve_rem, else getvar "QVE_REM" when not empty, else null.
const char *get_qve_rem(void);
// Non-zero: installation files are opened from the remote root only. Returns the old value.
int set_ignore_local_qve_files_flag(int flag);
int get_ignore_local_qve_files_flag(void);

// The release as two decimal digits (62 by default); get_release answers "6.2" in a static buffer.
void set_release(int number);
const char *get_release(void);
// Writes <bin>/<program><release> into out, which holds size bytes; 1 when that file exists.
// 0 with out empty when the path does not fit in size bytes.
int expand_kelo_prog(const char *program, char *out, size_t size);

}  // extern "C"
