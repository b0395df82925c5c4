// LZW expansion of the .Z format: reads codes group by group as the writer packed them and
// rebuilds the strings; codes that the table cannot explain are refused, never followed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "al_1/lzw_codec.h"
#include "al_1/lzw_format.h"

namespace lzw {
namespace {

// Reads codes in groups of eight; a width change or a clear drops the rest of the group.
class CodeReader {
public:
    CodeReader(Stream *in, int largest_width) : in_(in), largest_width_(largest_width) {}

    // The next code, or -1 at the end of the input.
    long get(long next_free) {
        long limit = width_ == largest_width_ ? (1L << largest_width_) : max_code(width_);
        if (clear_ || offset_ >= size_ || next_free > limit) {
            if (next_free > limit && width_ < largest_width_) {
                ++width_;
                if (lister_ != nullptr) lister_->width_change(width_);
            }
            if (clear_) {
                width_ = kInitialWidth;
                clear_ = false;
                if (lister_ != nullptr) lister_->width_change(width_);
            }
            long got = sread_blok(group_, width_, in_);
            if (got <= 0) return -1;
            std::fill(group_ + got, group_ + sizeof group_, 0);
            offset_ = 0;
            // only whole codes count: a short last group may end in padding
            size_ = static_cast<int>(got) * 8 - (width_ - 1);
        }
        // a code of up to 16 bits at any bit offset lies in three bytes
        const unsigned char *at = group_ + (offset_ >> 3);
        uint32_t bits = at[0] | (uint32_t{at[1]} << 8) | (uint32_t{at[2]} << 16);
        long code = static_cast<long>((bits >> (offset_ & 7)) & ((1u << width_) - 1));
        offset_ += width_;
        return code;
    }

    void clear() { clear_ = true; }
    void list_codes(CodeLister *lister) { lister_ = lister; }
    bool failed() const { return (in_->flags & SF_ERROR) != 0; }

private:
    Stream *in_;
    int largest_width_;
    int width_ = kInitialWidth;
    int offset_ = 0;
    int size_ = 0;  // bits of whole codes in the group
    bool clear_ = false;
    unsigned char group_[kLargestWidth + 2] = {};  // two bytes of slack for the last code
    CodeLister *lister_ = nullptr;
};

// The output gathered into blocks; a failed write is remembered.
class OutputBlocks {
public:
    explicit OutputBlocks(Stream *out) : out_(out) {}
    void put(unsigned char byte) {
        if (used_ == sizeof block_) flush();
        block_[used_++] = byte;
    }
    bool flush() {
        if (used_ > 0 && swrite_blok(block_, used_, out_) != used_) failed_ = true;
        used_ = 0;
        return !failed_;
    }
    bool failed() const { return failed_; }

private:
    Stream *out_;
    unsigned char block_[32768];
    long used_ = 0;
    bool failed_ = false;
};

}  // namespace

int read_header(Stream *in, int &width, bool &block_mode) {
    unsigned char header[kHeaderSize];
    long got = sread_blok(header, kHeaderSize, in);
    if (got < kHeaderSize || header[0] != kMagic1 || header[1] != kMagic2) return COMPRESS_NOT_COMPRESSED;
    width = header[2] & kHeaderWidthMask;
    block_mode = (header[2] & kHeaderBlockMode) != 0;
    if (width > kLargestWidth) return COMPRESS_TOO_MANY_BITS;
    if (width < kInitialWidth) return COMPRESS_NOT_COMPRESSED;
    return COMPRESS_OK;
}

int expand_stream(Stream *in, Stream *out, int width, bool block_mode, bool print_codes, bool dump) {
    const long table_end = 1L << width;
    std::vector<unsigned short> prefix(table_end, 0);
    std::vector<unsigned char> suffix(table_end, 0);
    for (int c = 0; c < 256; ++c) suffix[c] = static_cast<unsigned char>(c);
    std::vector<unsigned char> stack;
    stack.reserve(4096);

    CodeLister lister(out);
    CodeReader reader(in, width);
    if (print_codes) reader.list_codes(&lister);
    const long first_free = block_mode ? kFirstFreeBlock : kFirstFreePlain;
    long next_free = first_free;
    long old_code = -1;  // none: the next code must be a single byte
    unsigned char first_byte = 0;
    OutputBlocks output(out);

    long code;
    while ((code = reader.get(next_free)) >= 0) {
        if (print_codes) lister.code(code);
        if (block_mode && code == kClearCode) {
            next_free = kFirstFreeBlock;
            old_code = -1;
            reader.clear();
            continue;
        }
        if (old_code < 0) {
            if (code > 255) return COMPRESS_INVALID_CODE;
            first_byte = static_cast<unsigned char>(code);
            if (!print_codes) output.put(first_byte);
            old_code = code;
            continue;
        }
        long in_code = code;
        stack.clear();
        if (code >= next_free) {
            if (code > next_free || next_free >= table_end) return COMPRESS_INVALID_CODE;
            stack.push_back(first_byte);  // the string that is being defined: old + its first byte
            code = old_code;
        }
        while (code >= 256) {
            if (stack.size() > static_cast<size_t>(table_end)) return COMPRESS_INVALID_CODE;
            stack.push_back(suffix[code]);
            code = prefix[code];
        }
        first_byte = suffix[code];
        stack.push_back(first_byte);
        if (!print_codes) {
            for (auto it = stack.rbegin(); it != stack.rend(); ++it) output.put(*it);
        }
        if (next_free < table_end) {
            prefix[next_free] = static_cast<unsigned short>(old_code);
            suffix[next_free] = first_byte;
            ++next_free;
        }
        old_code = in_code;
        if (output.failed()) break;
    }
    if (reader.failed()) return COMPRESS_CANNOT_OPEN;
    if (print_codes) sputc('\n', out);
    if (dump) dump_table(out, prefix.data(), suffix.data(), first_free, next_free);
    if (!output.flush() || sflush(out) != 0 || (out->flags & SF_ERROR)) return COMPRESS_WRITE_ERROR;
    return COMPRESS_OK;
}

}  // namespace lzw
