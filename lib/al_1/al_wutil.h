// The Windows installation root and the registry tree under SOFTWARE\Kelo: the root's name
// and directory, values of a root's keys, its registry environment and environment blocks.
// Without windows.h, whose names clash with the runtime's: int for BOOL, unsigned long for DWORD.
#pragma once

extern "C" {

// The root name: in registry mode the root whose QVE value is the root directory; else
// QVE_NAME when set and not empty; else "Qve".
const char *al_win_get_qve_name(void);
// The root directory: in registry mode the recorded module's path in lower case, cut before
// its first "\bin\" (else the Windows directory's kelo, else the current directory); else
// the variable QVE as it is, or "" when it is not set.
const char *al_win_get_qve(void);

// Registry mode: the root follows from the location of a module (null: the program).
void al_win_use_registry(void);
void al_win_set_module(void *module);
// The full path of the recorded module; FALSE when it cannot be read.
int al_win_module_path(int size, char *buffer);
// The first root of the local machine whose QVE value is directory ('/' and '\' alike,
// case-insensitively): its name in name (256 bytes), or null with name emptied.
const char *al_win_find_qve_name(const char *directory, char *name);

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
// Under hive (a predefined key such as HKEY_CURRENT_USER): creates the key and sets the value,
// deletes the value when data is null, or without a value name deletes the key path's last
// element from its parent.
int al_reg_write_value(const char *key_path, void *hive, const char *value_name, const void *data, unsigned long length,
                       unsigned long type);
// Joins the strings, each with its NUL, into one multi-string value of at most 2047 bytes;
// FALSE without writing when they do not fit.
int al_reg_set_multi_string(const char *root, const char *const *strings, const char *subkey, const char *value_name,
                            int count);
// Reads a multi-string value into buffer and points strings at its parts (at most *count,
// which receives the number placed); TRUE when found and every part fits.
int al_reg_get_multi_string(const char *root, const char *subkey, const char *value_name, char *buffer, int size,
                            char **strings, int *count);
// Copies a key with its values (at most 2048 bytes each) and subkeys, depth first.
int al_reg_copy_tree(void *hive, const char *key, void *target_hive, const char *target_key);
// Deletes a key after its subkeys, depth first.
int al_reg_delete_tree(void *hive, const char *key);
// Deletes SOFTWARE\Kelo\<root>\<subkey> with its subtree in both hives; refuses an empty path.
int al_reg_remove_root_key(const char *root, const char *subkey);

// The Windows directory followed by "\kelo"; FALSE with a text in error (when given).
int al_win_generic_kelo_dir(int size, char *buffer, char *error, int error_size);
// The system's text of an error code, without its line end (a 512-byte process-wide buffer).
const char *al_win_error_text(unsigned long code);
// Every backslash becomes a slash, in place; null stays null.
char *al_win_to_slashes(char *path);
// Every slash becomes a backslash, in place.
char *al_win_to_backslashes(char *path);
// Replaces every from by to, in place.
char *al_win_replace_char(char *text, char from, char to);
// The text in double quotes unless it begins with one; FALSE when size is below length+3.
int al_win_quote(char *output, const char *text, int size);
// The remote host's Windows directory followed by "\kelo"; FALSE with a text in error.
int GetGenericKeloDirectoryOnRemoteHost(char *error, const char *host, char *buffer, int size, int error_size);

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
