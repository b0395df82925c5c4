// The installation root, its temporary directory, the remote root and the release number.
#pragma once

extern "C" {

const char *get_qve(void);
// Bit 0 selects the argument slot; bit 1 answers $QVE (or /usr/qve) without the files or the cache.
const char *get_qve_ex(int flags);
void set_qve(const char *path);
// The root of the normal slot when it is already known, else null; never reads or allocates.
const char *get_qve_if_known(void);

const char *get_qve_tmp(void);
const char *get_qve_tmp_ex(int flags);
void set_qve_tmp(const char *path);
// Stores a copy of path in the slot; with a warning format, refuses (and logs) a path
// that is not readable and writable.
const char *try_qve_tmp(const char *path, int slot, const char *warning);
const char *try_qve_tmp_ex(const char *path, int slot, const char *warning, int unused);

const char *set_qve_rem(const char *root);
const char *get_qve_rem(void);
// Non-zero: installation files are opened from the remote root only. Returns the old value.
int set_ignore_local_qve_files_flag(int flag);
int get_ignore_local_qve_files_flag(void);

void set_release(int number);
const char *get_release(void);
// Writes <bin>/<program><release> into out; 1 when that file exists.
int expand_kelo_prog(const char *program, char *out);

}  // extern "C"
