// The security of the named kernel objects that processes of different users share.
#pragma once

#include <windows.h>

extern "C" {

// Fills descriptor with the shared access list: the creating user, SYSTEM and the
// administrators have full access; other signed-in users may wait on, signal, read and write
// the object, not change its security or delete it. Then fills attributes (not inherited)
// with that descriptor, which must live as long as the attributes are used. FALSE after
// logging the call that failed with its error (the last-error code says why).
BOOL WinSecurityAllowAll(SECURITY_ATTRIBUTES *attributes, SECURITY_DESCRIPTOR *descriptor);

}  // extern "C"
