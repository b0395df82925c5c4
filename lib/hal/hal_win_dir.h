// Directory walks and drives on Windows: the find functions, the classification of an entry,
// the logical drives as the entries of the machine's top directory, and a drive's facts.
#pragma once

#include <windows.h>

// Starts a walk of directory ("\*" appended; the name alone when it is empty) with the first
// entry in data; INVALID_HANDLE_VALUE with errno and the last-error code set (ENOENT, ENOMEM,
// EINVAL) on failure.
HANDLE hal_win_find_first(const char *directory, WIN32_FIND_DATAA *data);
// The next entry's name, or null at the end.
const char *hal_win_find_next(HANDLE handle, WIN32_FIND_DATAA *data);
int hal_win_find_close(HANDLE handle);

// The entry's kind (1 directory, 4 file), its size and its mode bits (1 read, 2 write,
// 4 execute).
int hal_win_entry_mode(const WIN32_FIND_DATAA *data, long *size, int *mode, const char *name);

// Calls add with each logical drive's root (C:\); the number of drives, or -1.
int hal_win_for_each_drive(void (*add)(const char *root, void *slot), void *slot);

// The drive's kind (GetDriveType), volume name and serial number; 0, or -1 with errno set
// (ENOENT for a drive without a root directory or of unknown kind).
int hal_win_drive_info(const char *root, int *kind, char *volume, int volume_size, unsigned long *serial);
