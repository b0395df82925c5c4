// Texts of system errors and of the database error numbers kept in kfx_errno.
#pragma once

extern "C" {

int al_GetErrno(void);
int al_SetErrno(int value);

// The system's text of the current errno, or "Error <n>"; errno is left unchanged.
const char *errorstr(void);

// The text of a database error number: "" for 0, "database error <n-1000>" above 1000,
// the table's text, else "kfx_errno <n>". Formatted texts live until the next call.
const char *kfxerrorstr(int number);

}  // extern "C"
