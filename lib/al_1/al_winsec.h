// The security of the named kernel objects that processes of different users share.
#pragma once

#include <windows.h>

extern "C" {

// Fills attributes (not inherited) with the process-wide shared descriptor: the creating user,
// SYSTEM and administrators have full access; other signed-in users may wait on, signal,
// read and write the object, not change its security or delete it. FALSE when the
// descriptor cannot be built (the last-error code says why).
BOOL WinSecurityAllowAll(SECURITY_ATTRIBUTES *attributes);

}  // extern "C"
