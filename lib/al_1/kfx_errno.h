// The database layer's error number of the last failed operation.
// It lives in the runtime so that the runtime can report it without linking the database client.
#pragma once

extern "C" {
extern int kfx_errno;
}
