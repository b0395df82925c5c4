// Whether a shared library's file holds everything its program headers say it does. The
// loader maps segments without comparing them with the file's size, so a cut-short file
// would end the process with SIGBUS at the first touch of a missing page.
#pragma once

// False when path is a 64-bit ELF file whose header, program header table or a segment
// reaches beyond the end of the file; true otherwise (files the loader judges itself).
bool elf_segments_within_file(const char *path);
