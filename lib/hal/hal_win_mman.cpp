// mmap and munmap of descriptors over CreateFileMapping and MapViewOfFile.
#include <windows.h>

#include <errno.h>
#include <io.h>
#include <sys/mman.h>

void *mmap(void *, size_t length, int protection, int flags, int fd, int64_t offset) {
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    LARGE_INTEGER size{};
    // Only a plain MAP_SHARED mapping is offered; other flags, a negative offset or a descriptor
    // whose size cannot be read give EINVAL. The address hint is ignored.
    if (file == INVALID_HANDLE_VALUE || flags != MAP_SHARED || offset < 0 || !GetFileSizeEx(file, &size)) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    bool writable = (protection & PROT_WRITE) != 0;
    uint64_t end = static_cast<uint64_t>(offset) + length;
    // A read-only mapping cannot extend the file, so it is cut at the file's end, while a writable
    // one grows the file to end. For 5000 bytes mapped with length 8192 from offset 0, reading
    // maps 5000 and writing makes the file 8192 long.
    if (!writable && end > static_cast<uint64_t>(size.QuadPart)) end = static_cast<uint64_t>(size.QuadPart);
    // Catches a length of 0 and a read-only offset at or past the end of the file.
    if (end <= static_cast<uint64_t>(offset)) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    HANDLE mapping = CreateFileMappingA(file, nullptr, writable ? PAGE_READWRITE : PAGE_READONLY,
                                        static_cast<DWORD>(end >> 32), static_cast<DWORD>(end), nullptr);
    if (mapping == nullptr) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    // Windows requires the offset to be a multiple of the allocation granularity; otherwise this
    // fails and the caller sees ENOMEM.
    void *view = MapViewOfFile(mapping, writable ? FILE_MAP_WRITE : FILE_MAP_READ, static_cast<DWORD>(offset >> 32),
                               static_cast<DWORD>(offset), static_cast<SIZE_T>(end - offset));
    // The view keeps the mapping alive.
    CloseHandle(mapping);
    if (view == nullptr) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return view;
}

// The length is ignored: the whole view goes at once, and address must be the one mmap returned.
int munmap(void *address, size_t) {
    if (UnmapViewOfFile(address)) return 0;
    errno = EINVAL;
    return -1;
}
