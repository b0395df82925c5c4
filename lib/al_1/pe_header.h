// The machine type of a PE image (a Windows program or library) from its bytes, and the
// printable names of machine types. Portable: the Linux build compiles it for its fuzz target.
#pragma once

#include <cstddef>

extern "C" {

// The 16-bit Machine field of the image's COFF header, or -1 when the bytes are not a PE image.
int pe_machine_from_bytes(const unsigned char *data, size_t size);
// The name of a machine type of the published list; "BAD_IMAGE_FILE_MACHINE" for any other.
const char *pe_machine_name(int machine);

// The machine type of a file (-1 when it cannot be opened or mapped or is not a PE image),
// and the program's own (Windows build only, pe_machine.cpp).
int pe_machine_type(const char *file);
int pe_own_machine_type(void);

}  // extern "C"
