// Connects the activity log to the database client and the statement layer, and tells the
// drivers the client starts to log into the same file.
#pragma once

struct _kfx_server;

extern "C" {

// Fills the activity-log entries of dbc_layers and of the statement layer's seam.
void vorp_client_install(void);
// For a newly attached driver: while process records are on, sends it the file and the
// template ("VORP='log \"<path>\" <template>'"). The first call installs the callbacks that
// send a new path, a changed template and a text record to every attached driver.
void vorp_proc_new_server(_kfx_server *server);

}  // extern "C"
