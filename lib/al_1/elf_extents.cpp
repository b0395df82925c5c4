// Program segments of an ELF file against the file's size.
#include "al_1/elf_extents.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "hal/hal.h"

namespace {

bool read_at(int fd, void *out, size_t length, uint64_t offset) {
    return pread(fd, out, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
}

// offset + length within size, without overflow.
bool within(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

bool segments_within(int fd, uint64_t size) {
    unsigned char ident[EI_NIDENT];
    if (!read_at(fd, ident, sizeof ident, 0)) return true;  // too short to be ELF: the loader says so
    if (memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_CLASS] != ELFCLASS64) return true;
    Elf64_Ehdr header;
    if (!within(0, sizeof header, size) || !read_at(fd, &header, sizeof header, 0)) return false;
    if (header.e_phnum == 0) return true;
    if (header.e_phentsize < sizeof(Elf64_Phdr)) return false;
    uint64_t table = uint64_t{header.e_phnum} * header.e_phentsize;
    if (!within(header.e_phoff, table, size)) return false;
    for (unsigned k = 0; k < header.e_phnum; ++k) {
        Elf64_Phdr segment;
        if (!read_at(fd, &segment, sizeof segment, header.e_phoff + uint64_t{k} * header.e_phentsize)) return false;
        if (!within(segment.p_offset, segment.p_filesz, size)) return false;
    }
    return true;
}

}  // namespace

bool elf_segments_within_file(const char *path) {
    struct stat status;
    int fd = HAL_openRegularFile(path, O_RDONLY, &status);
    if (fd < 0) return true;  // the loader reports what it cannot open
    bool whole = segments_within(fd, static_cast<uint64_t>(status.st_size));
    close(fd);
    return whole;
}
