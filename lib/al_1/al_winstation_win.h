// Services the Windows build carries for processes that start others on a private desktop
// or talk to each other through hidden windows. This program calls none of them.
#pragma once

#include <cstddef>

extern "C" {

// Opens or creates the window station "KeloWinstation" and on it the desktop
// "KeloDesktop"; the process stays on its own station. TRUE on success.
int CreateKeloWinStation(void);
// Mode 1: the process and the calling thread to KeloWinstation and KeloDesktop; 2 and 3:
// back to the station and desktop the process had at the first call. The mode before.
int al_switch_desktop(int mode);

// The callback of the hidden message window: the sender's process id and the copy-data
// record's number, data and size.
typedef void (*AlMsgWindowFn)(unsigned long sender, unsigned long number, const void *data, unsigned long size);
// Unless the resource no_ipc_msg_window is set: the hidden window "KeloWnd<pid>" of the
// calling thread, whose WM_COPYDATA messages reach the callback. TRUE when it exists.
int al_create_msg_window(AlMsgWindowFn callback);
// Sends the data to the message window of a process on the private desktop; 0, or -1.
int SendMessageToPid(unsigned long pid, unsigned long number, unsigned long size, const void *data);

// The string resource id of the program, formatted with the arguments; "RC string id %d
// not found" when it has none.
char *al_rc_string(char *buffer, unsigned int id, size_t size, ...);
// Splits a command line at blanks into at most max arguments of at most 60 bytes each,
// the module path first; double and single quotes group and are removed. The count.
int al_win_split_command_line(const char *line, char (*arguments)[61], int max);

}  // extern "C"
