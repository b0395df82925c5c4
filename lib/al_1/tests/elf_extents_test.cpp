// A library file is checked against its own program headers before the loader maps it.
#include "al_1/elf_extents.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "temp_dir.h"

namespace {

// An ELF64 header with one program header right after it, and room for its segment.
std::string image(uint64_t segment_offset, uint64_t segment_size, uint16_t entry_size = sizeof(Elf64_Phdr)) {
    // Fields not set below stay zero. The magic, the class and the three program header fields are
    // what the cases rely on.
    Elf64_Ehdr header{};
    memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    // Places the program header table directly after the header, where the bytes of the segment
    // entry are appended.
    header.e_phoff = sizeof header;
    header.e_phnum = 1;
    header.e_phentsize = entry_size;
    Elf64_Phdr segment{};
    segment.p_type = PT_LOAD;
    segment.p_offset = segment_offset;
    segment.p_filesz = segment_size;
    std::string out(reinterpret_cast<const char *>(&header), sizeof header);
    out.append(reinterpret_cast<const char *>(&segment), sizeof segment);
    return out + std::string(256, 'x');
}

TEST(ElfExtents, SegmentsMustLieWithinTheFile) {
    // 64 + 56 + 256 = 376 bytes, the exact length of an image, so that a segment of this size from
    // offset 0 just fits and one byte more does not.
    const size_t size = sizeof(Elf64_Ehdr) + sizeof(Elf64_Phdr) + 256;
    // In the wrap-around case the 64-bit sum of offset and size is 7, which would pass a check
    // that only compares the sum with the file length. A file without the ELF magic, even an empty
    // one, is answered with true; one that has the magic but is cut off is not.
    const struct {
        const char *name;
        std::string content;
        bool whole;
    } cases[] = {
        {"segment inside", image(0, size), true},
        {"segment one byte too long", image(0, size + 1), false},
        {"offset beyond the end", image(size + 1, 0), false},
        {"offset and size wrap around", image(UINT64_MAX - 8, 16), false},
        {"program header entries too small", image(0, 16, 8), false},
        {"program headers cut off", image(0, 16).substr(0, sizeof(Elf64_Ehdr) + 10), false},
        {"header cut off", image(0, 16).substr(0, 40), false},
        {"not an ELF file", "#!/bin/sh\n", true},
        {"empty", "", true},
    };
    zamo_test::TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("lib.so", c.content);
        EXPECT_EQ(elf_segments_within_file(dir.file("lib.so").c_str()), c.whole);
    }
}

}  // namespace
