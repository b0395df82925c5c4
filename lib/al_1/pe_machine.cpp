// The machine type of a library file on Windows, read through a read-only view of the file.
#include <windows.h>

#include "al_1/pe_header.h"

extern "C" int pe_machine_type(const char *file) {
    HANDLE handle =
        CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    int machine = -1;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(handle, &size) && size.QuadPart > 0) {
        if (HANDLE mapping = CreateFileMappingA(handle, nullptr, PAGE_READONLY, 0, 0, nullptr)) {
            if (void *view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
                machine =
                    pe_machine_from_bytes(static_cast<const unsigned char *>(view), static_cast<size_t>(size.QuadPart));
                UnmapViewOfFile(view);
            }
            CloseHandle(mapping);
        }
    }
    CloseHandle(handle);
    return machine;
}

// The build's own processor: this program is built for x86_64 only.
extern "C" int pe_own_machine_type(void) { return IMAGE_FILE_MACHINE_AMD64; }
