// Configuration variables: the environment first, then the installation's qve_vars files.
#pragma once

extern "C" {

// The value of a variable, or null; the text belongs to the environment or the variable list.
const char *getvar(const char *name);
// The variable lookup behind getvar; in the Windows build a non-null ask_registry reads the
// root's registry environment first.
const char *GetVarFromReg(const char *name, void *ask_registry);

void VarlistAdd(const char *name, const char *value);
const char *VarlistGet(const char *name);

// Reads ./qve_vars, <root>/lib/qve_vars and /usr/qve/qve_vars once per process.
void read_qve_vars(const char *root);
// Adds the file's NAME=value lines not yet defined. Only a regular file of at most 4 MiB,
// owned by the effective user or root and not writable by group or others, is read;
// any other is logged as ignored (a missing one silently).
void read_var_file(const char *path);
void read_and_put_qve_vars_to_system_env(const char *root);

// Replaces ${NAME} references in place; null (text unchanged) when room bytes are too few.
char *ExpandEnvVar(char *text, int room);

int kelo_setenv(const char *name, const char *value, int overwrite);
const char *kelo_unsetenv(const char *name);
int kelo_putenv(char *string);

}  // extern "C"
