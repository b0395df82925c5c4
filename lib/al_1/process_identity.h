// The process's identity: program name, full program path and process set.
#pragma once

extern "C" {

// The identity steps of start-up; later calls do nothing.
void BaseInit(const char *name);
// The process set from a start-up name: the text between '<' and '>' when the name holds
// '<', then '@' or ':', then '>'; else user@host:pid.
void BaseProcessSetSet(const char *name);
const char *BaseProcessSetGet(void);
const char *log_get_process_set(void);
// The base name of the start-up name's first word ("" before start-up).
const char *BasePrognameGet(void);
const char *log_get_progname(void);
// Null when the start-up name was empty or held '@' or ':'.
const char *get_program_fullpath(void);
void set_program_fullpath(const char *path);
void set_max_files(void);

}  // extern "C"
