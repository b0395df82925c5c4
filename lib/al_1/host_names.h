// Host names of the machine, each in its own 256-byte buffer overwritten by the next call.
#pragma once

extern "C" {

// QVE_HOSTNAME, else the resource hostname, else the system's host or node name, else "".
const char *getsyshostname(void);
const char *getsyshostsysname(void);
const char *getsyshostrelease(void);
const char *getsyshostversion(void);

}  // extern "C"
