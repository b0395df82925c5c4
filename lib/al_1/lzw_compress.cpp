// LZW compression into the .Z format: the classic compress algorithm with its open-addressing
// hash table, variable code width and, in block mode, a table clear when the ratio drops.
#include <cstdint>
#include <vector>

#include "al_1/lzw_codec.h"
#include "al_1/lzw_format.h"

namespace lzw {
namespace {

// Packs codes into groups of eight, the whole group written at a width change.
class CodeWriter {
public:
    CodeWriter(FILE *out, int largest_width, CodeLister *lister)
        : out_(out), largest_width_(largest_width), lister_(lister) {}

    void put(long code) {
        if (lister_ != nullptr) lister_->code(code);
        int bit = offset_;
        for (int i = 0; i < width_; ++i, ++bit)
            if (code & (1L << i)) group_[bit >> 3] |= static_cast<unsigned char>(1 << (bit & 7));
        offset_ += width_;
        if (offset_ == width_ * 8) write_group(width_);
    }

    // Called after each code: widens when the next free code no longer fits, or starts again
    // at the first width after a clear; either way the current group ends.
    void after_code(long next_free, bool cleared) {
        long limit = width_ == largest_width_ ? (1L << largest_width_) : max_code(width_);
        if (next_free <= limit && !cleared) return;
        if (offset_ > 0) write_group(width_);
        width_ = cleared ? kInitialWidth : width_ + 1;
        if (lister_ != nullptr) lister_->width_change(width_);
    }

    void finish() {
        if (offset_ > 0) write_group((offset_ + 7) / 8);
    }

    bool failed() const { return failed_; }
    long long written() const { return written_; }

private:
    void write_group(int bytes) {
        if (fwrite(group_, 1, bytes, out_) != static_cast<size_t>(bytes)) failed_ = true;
        written_ += bytes;
        offset_ = 0;
        for (auto &b : group_) b = 0;
    }

    FILE *out_;
    int largest_width_;
    CodeLister *lister_;
    int width_ = kInitialWidth;
    int offset_ = 0;  // bits used in the group
    unsigned char group_[kLargestWidth] = {};
    long long written_ = 0;
    bool failed_ = false;
};

int hash_shift(int hash_size) {
    int doublings = 0;
    for (long size = hash_size; size < 65536; size *= 2) ++doublings;
    return 8 - doublings;
}

}  // namespace

int compress_stream(FILE *in, FILE *out, int flags, int hash_size, Counts &counts) {
    const int largest_width = flags & COMPRESS_WIDTH_MASK;
    const bool block_mode = (flags & COMPRESS_BLOCK_MODE) != 0;
    const long table_end = 1L << largest_width;  // no code is entered from here on
    const long first_free = block_mode ? kFirstFreeBlock : kFirstFreePlain;
    const int shift = hash_shift(hash_size);

    counts = Counts{};
    if (!(flags & COMPRESS_NO_HEADER)) {
        unsigned char header[kHeaderSize] = {kMagic1, kMagic2,
                                             static_cast<unsigned char>(largest_width | (block_mode ? kHeaderBlockMode : 0))};
        if (fwrite(header, 1, kHeaderSize, out) != kHeaderSize) return COMPRESS_WRITE_ERROR;
        counts.out = kHeaderSize;
    }

    // key = (byte << largest width) + prefix; -1 marks a free slot
    std::vector<int32_t> keys(kLargestHashSize, -1);
    std::vector<uint16_t> codes(kLargestHashSize, 0);
    CodeLister lister(stderr);
    CodeWriter writer(out, largest_width, (flags & COMPRESS_DEBUG) ? &lister : nullptr);
    long next_free = first_free;
    long ratio = 0;
    long long check_point = kRatioCheckGap;

    int first = getc(in);
    if (first != EOF) {
        long prefix = first;
        counts.in = 1;
        int c;
        while ((c = getc(in)) != EOF) {
            ++counts.in;
            int32_t key = (static_cast<int32_t>(c) << largest_width) + static_cast<int32_t>(prefix);
            long index = ((static_cast<long>(c) << shift) ^ prefix) % hash_size;
            long displacement = index == 0 ? 1 : hash_size - index;
            bool found = false;
            while (keys[index] >= 0) {
                if (keys[index] == key) {
                    found = true;
                    break;
                }
                if ((index -= displacement) < 0) index += hash_size;
            }
            if (found) {
                prefix = codes[index];
                continue;
            }
            writer.put(prefix);
            writer.after_code(next_free, false);
            prefix = c;
            if (next_free < table_end) {
                codes[index] = static_cast<uint16_t>(next_free++);
                keys[index] = key;
            } else if (block_mode && counts.in >= check_point) {
                // The table is full: keep it while the ratio still improves.
                check_point = counts.in + kRatioCheckGap;
                long long out_so_far = counts.out + writer.written();
                long current = counts.in > 0x007FFFFF
                                   ? (out_so_far >> 8 == 0 ? 0x7FFFFFFF : static_cast<long>(counts.in / (out_so_far >> 8)))
                                   : static_cast<long>((counts.in << 8) / out_so_far);
                if (current > ratio) {
                    ratio = current;
                } else {
                    ratio = 0;
                    std::fill(keys.begin(), keys.begin() + hash_size, -1);
                    next_free = kFirstFreeBlock;
                    writer.put(kClearCode);
                    writer.after_code(next_free, true);
                }
            }
        }
        if (ferror(in)) return COMPRESS_CANNOT_OPEN;
        writer.put(prefix);
        writer.after_code(next_free, false);
    } else if (ferror(in)) {
        return COMPRESS_CANNOT_OPEN;
    }
    writer.finish();
    counts.out += writer.written();
    if (writer.failed() || fflush(out) != 0 || ferror(out)) return COMPRESS_WRITE_ERROR;

    if ((flags & COMPRESS_DEBUG) && (flags & COMPRESS_VERBOSE)) {
        std::vector<unsigned short> prefixes(table_end, 0);
        std::vector<unsigned char> suffixes(table_end, 0);
        for (long i = 0; i < hash_size; ++i) {
            if (keys[i] < 0) continue;
            prefixes[codes[i]] = static_cast<unsigned short>(keys[i] & ((1 << largest_width) - 1));
            suffixes[codes[i]] = static_cast<unsigned char>(keys[i] >> largest_width);
        }
        dump_table(stderr, prefixes.data(), suffixes.data(), first_free, next_free);
    }
    if (counts.out >= counts.in && !(flags & COMPRESS_FORCE)) return COMPRESS_NOT_SMALLER;
    return COMPRESS_OK;
}

}  // namespace lzw
