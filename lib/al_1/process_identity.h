// Interim process identity and log suppression until the start-up work lands: the program
// name, the full program path, and nestable suppression of log messages.
#pragma once

extern "C" {

// Sets the program name (base name of the first word of name) and the full program path.
void BaseInit(const char *name);
const char *BasePrognameGet(void);
const char *log_get_progname(void);
const char *get_program_fullpath(void);
void set_program_fullpath(const char *path);

void al_disable_log_mesg(void);
void al_enable_log_mesg(void);

}  // extern "C"
