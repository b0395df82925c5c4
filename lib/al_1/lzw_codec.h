// LZW coding of one open input into one open output, the engine under the compress driver.
#pragma once

#include "al_1/stream.h"

namespace lzw {

struct Counts {
    long long in = 0;   // bytes read
    long long out = 0;  // bytes written, header included
};

// Compresses in to out (debug listings go to standard error) with the flags' largest width and block mode and the given
// hash size (a prime up to 69001, the larger the input the larger). Returns COMPRESS_OK, COMPRESS_NOT_SMALLER (output
// written, not smaller, not forced) or COMPRESS_WRITE_ERROR; a read error of the input gives COMPRESS_CANNOT_OPEN.
int compress_stream(Stream *in, Stream *out, int flags, int hash_size, Counts &counts);

// Reads and checks the three header bytes; on success gives the largest width and block
// mode. Returns COMPRESS_OK, COMPRESS_NOT_COMPRESSED or COMPRESS_TOO_MANY_BITS.
int read_header(Stream *in, int &width, bool &block_mode);

// Expands the codes that follow the header. Returns COMPRESS_OK, COMPRESS_INVALID_CODE,
// COMPRESS_WRITE_ERROR or COMPRESS_CANNOT_OPEN (read error).
int expand_stream(Stream *in, Stream *out, int width, bool block_mode, bool print_codes, bool dump_table);

// Debug listing of codes, five wide and twelve a line, with the width changes.
class CodeLister {
public:
    explicit CodeLister(Stream *to) : to_(to) {}
    void code(long value);
    void width_change(int width);

private:
    Stream *to_;
    int column_ = 0;
};

// Prints every string of a code table (prefix and suffix per code) with control characters escaped.
void dump_table(Stream *to, const unsigned short *prefix, const unsigned char *suffix, long first, long end);

}  // namespace lzw
