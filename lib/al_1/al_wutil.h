// The Windows installation root and the registry tree under SOFTWARE\Kelo: the root's name
// and directory, values of a root's keys, its registry environment and environment blocks.
// Without windows.h, whose names clash with the runtime's: int for BOOL, unsigned long for DWORD.
#pragma once

extern "C" {

// The root name: QVE_NAME when set and not empty, else "Qve".
const char *al_win_get_qve_name(void);
// The root directory: the variable QVE as it is, or "" when it is not set.
const char *al_win_get_qve(void);

// A string, expandable string ("%" references expanded against the environment) or DWORD
// (as decimal text) of SOFTWARE\Kelo\<root>\<subkey>, the current user's hive first; TRUE
// when found and it fits into size bytes.
int al_reg_get_string(const char *root, const char *subkey, const char *value_name, char *buffer, int size);
// Up to 4 bytes of a value, with the same hive order.
int al_reg_get_value(const char *root, void *buffer, const char *subkey, const char *value_name);
// Sets a DWORD value in the write hive, creating the key.
int al_reg_set_dword(const char *value_name, unsigned long value, const char *root, const char *subkey);
// Sets a string value in the write hive, or deletes the value when text is null.
int al_reg_set_string(const char *text, const char *value_name, const char *root, const char *subkey);

// The Windows directory followed by "\kelo"; FALSE with a text in error (when given).
int al_win_generic_kelo_dir(int size, char *buffer, char *error, int error_size);
// The system's text of an error code, without its line end (a 512-byte process-wide buffer).
const char *al_win_error_text(unsigned long code);
// Every backslash becomes a slash, in place; null stays null.
char *al_win_to_slashes(char *path);

// Expands %NAME% references of text into output: QVE_NAME the root name, QVE the root
// directory, other names their value in block; unknown references stay. 0, or -1 when the
// output was too small (it is cut, always NUL-terminated).
int al_win_expand_vars(const char *text, char *output, int size, const char *root_name, const char *root_dir,
                       const char *block);
// Environment blocks: NAME=value strings each ended by a NUL, the whole by an empty one,
// names compared without case. Each change makes a new block and frees the old.
char *al_env_block_set(const char *value, char *block, const char *name);
const char *al_env_block_get(const char *block, const char *name);
// Merges SOFTWARE\Kelo\<root>\Environment of the local machine into *block: 0, 2 when the key
// cannot be opened or described, 3 when a value cannot be read or expanded.
int al_win_read_qve_environment(const char *root_name, const char *root_dir, char **block);
// The process environment with the root's registry environment merged; null when the merge
// fails on a value.
char *al_env_block_build(const char *root_name, const char *root_dir);

}  // extern "C"
