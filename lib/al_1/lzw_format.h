// The .Z compressed-file format of the classic compress utility, and the flags, options and
// result codes of the runtime's compress interface.
#pragma once

namespace lzw {

// Header: 0x1F 0x9D, then a flags byte: low five bits the largest code width, 0x80 block mode.
// LZW codes follow, packed least significant bit first, in groups of eight codes (a group is
// as many bytes as the current width); a width change or a clear flushes the whole group.
constexpr unsigned char kMagic1 = 0x1F;
constexpr unsigned char kMagic2 = 0x9D;
constexpr int kHeaderSize = 3;
constexpr int kHeaderWidthMask = 0x1F;
constexpr int kHeaderBlockMode = 0x80;

constexpr int kInitialWidth = 9;
constexpr int kLargestWidth = 16;
constexpr int kClearCode = 256;         // block mode only
constexpr int kFirstFreeBlock = 257;    // first free code in block mode
constexpr int kFirstFreePlain = 256;    // without block mode
constexpr long kRatioCheckGap = 10000;  // input bytes between compression-ratio checks
constexpr int kLargestHashSize = 69001;

constexpr int max_code(int width) { return (1 << width) - 1; }

}  // namespace lzw

// Compression flags.
enum CompressFlags : int {
    COMPRESS_WIDTH_MASK = 0x3F,
    COMPRESS_FORCE = 0x40,
    COMPRESS_BLOCK_MODE = 0x80,
    COMPRESS_VERBOSE = 0x100,
    COMPRESS_NO_HEADER = 0x200,
    COMPRESS_TO_STDOUT = 0x400,
    COMPRESS_DEBUG = 0x800,
};

// Option bits of the argument parser.
enum CompressOptions : int {
    COMPRESS_OPT_DECOMPRESS = 1,
    COMPRESS_OPT_VERSION = 2,
    COMPRESS_OPT_HELP = 4,
};

// Results of processing one file.
enum CompressResult : int {
    COMPRESS_OK = 0,
    COMPRESS_NOT_SMALLER = 2,
    COMPRESS_HAS_SUFFIX = 3,
    COMPRESS_NO_SUFFIX = 4,
    COMPRESS_CANNOT_OPEN = 5,
    COMPRESS_WRITE_ERROR = 7,
    COMPRESS_NOT_COMPRESSED = 8,
    COMPRESS_TOO_MANY_BITS = 9,
    COMPRESS_NOT_OVERWRITTEN = 10,
    COMPRESS_NOT_REGULAR = 12,
    COMPRESS_OTHER_LINKS = 13,
    COMPRESS_INVALID_CODE = 14,
};
