// LZW compression into the .Z format: the classic compress algorithm with its open-addressing
// hash table, variable code width and, in block mode, a table clear when the ratio drops.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "al_1/lzw_codec.h"
#include "al_1/lzw_format.h"

namespace lzw {
namespace {

// Packs codes into groups of eight, the whole group written at a width change.
class CodeWriter {
public:
    CodeWriter(Stream *out, int largest_width, CodeLister *lister)
        : out_(out), largest_width_(largest_width), lister_(lister) {}

    void put(long code) {
        if (lister_ != nullptr) lister_->code(code);
        // a code of up to 16 bits at any bit offset touches at most three bytes
        uint32_t bits = static_cast<uint32_t>(code) << (offset_ & 7);
        unsigned char *at = group_ + (offset_ >> 3);
        at[0] |= static_cast<unsigned char>(bits);
        at[1] |= static_cast<unsigned char>(bits >> 8);
        at[2] |= static_cast<unsigned char>(bits >> 16);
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
        if (swrite_blok(group_, bytes, out_) != bytes) failed_ = true;
        written_ += bytes;
        offset_ = 0;
        for (auto &b : group_) b = 0;
    }

    Stream *out_;
    int largest_width_;
    CodeLister *lister_;
    int width_ = kInitialWidth;
    int offset_ = 0;                               // bits used in the group
    unsigned char group_[kLargestWidth + 2] = {};  // two bytes of slack for the last code
    long long written_ = 0;
    bool failed_ = false;
};

// The strings of the compressor: open addressing under the key (byte << largest width) +
// prefix, primary slot (byte << shift) xor prefix, probing backwards. The table grows to the
// largest size when an input outgrows the size chosen for it, so that a probe always ends.
class StringTable {
public:
    StringTable(int size, int largest_width)
        : keys_(kLargestHashSize, -1), codes_(kLargestHashSize, 0), largest_width_(largest_width) {
        resize(size > 0 && size < kLargestHashSize ? size : kLargestHashSize);
    }

    // The code of prefix + c, or -1; slot_ is left at the free slot for an insert.
    long find(int c, long prefix) {
        int32_t key = make_key(c, prefix);
        long index = (static_cast<long>(c) << shift_) ^ prefix;
        if (index >= size_) index %= size_;  // only the smaller tables: the largest holds every slot
        long displacement = index == 0 ? 1 : size_ - index;
        while (keys_[index] >= 0) {
            if (keys_[index] == key) return codes_[index];
            if ((index -= displacement) < 0) index += size_;
        }
        slot_ = index;
        return -1;
    }

    // Enters prefix + c, which find has just missed.
    void insert(int c, long prefix, long code) {
        if (entries_ + 1 >= size_ && size_ < kLargestHashSize) {
            grow();
            find(c, prefix);
        }
        keys_[slot_] = make_key(c, prefix);
        codes_[slot_] = static_cast<uint16_t>(code);
        ++entries_;
    }

    void clear() {
        std::fill(keys_.begin(), keys_.begin() + size_, -1);
        entries_ = 0;
    }

    // Every entry as (code, prefix, byte).
    template <typename F>
    void for_each(F f) const {
        for (long i = 0; i < size_; ++i)
            if (keys_[i] >= 0)
                f(codes_[i], keys_[i] & ((1 << largest_width_) - 1),
                  static_cast<unsigned char>(keys_[i] >> largest_width_));
    }

private:
    int32_t make_key(int c, long prefix) const {
        return (static_cast<int32_t>(c) << largest_width_) + static_cast<int32_t>(prefix);
    }

    void resize(int size) {
        size_ = size;
        int doublings = 0;
        for (long s = size; s < 65536; s *= 2) ++doublings;
        shift_ = 8 - doublings;
    }

    void grow() {
        std::vector<std::pair<int32_t, uint16_t>> entries;
        for (long i = 0; i < size_; ++i)
            if (keys_[i] >= 0) entries.emplace_back(keys_[i], codes_[i]);
        clear();
        resize(kLargestHashSize);
        for (auto [key, code] : entries) {
            find(key >> largest_width_, key & ((1 << largest_width_) - 1));
            keys_[slot_] = key;
            codes_[slot_] = code;
            ++entries_;
        }
    }

    std::vector<int32_t> keys_;  // -1 marks a free slot
    std::vector<uint16_t> codes_;
    int largest_width_;
    int size_ = 0;
    int shift_ = 0;
    long entries_ = 0;
    long slot_ = 0;
};

// Once the table is full, the ratio of input to output is looked at every few thousand bytes;
// when it no longer improves the table is cleared.
class RatioWatch {
public:
    bool worse(long long in, long long out) {
        if (in < check_point_) return false;
        check_point_ = in + kRatioCheckGap;
        long long ratio = out <= 0          ? 0x7FFFFFFF
                          : in > 0x007FFFFF ? (out >> 8 == 0 ? 0x7FFFFFFF : in / (out >> 8))
                                            : (in << 8) / out;
        if (ratio > best_) {
            best_ = ratio;
            return false;
        }
        best_ = 0;
        return true;
    }

private:
    long long check_point_ = kRatioCheckGap;
    long long best_ = 0;
};

// Standard error as a stream of its own descriptor, for the debug listing.
class DebugStream {
public:
    explicit DebugStream(bool wanted) {
        int fd = wanted ? dup(STDERR_FILENO) : -1;
        if (fd >= 0 && (stream_ = sdopen(fd, "w")) == nullptr) close(fd);
    }
    ~DebugStream() {
        if (stream_ != nullptr) sclose(stream_);
    }
    DebugStream(const DebugStream &) = delete;
    DebugStream &operator=(const DebugStream &) = delete;
    Stream *stream() const { return stream_; }

private:
    Stream *stream_ = nullptr;
};

// The input a block at a time.
class InputBlocks {
public:
    explicit InputBlocks(Stream *in) : in_(in) {}
    int next() {
        if (at_ == end_) {
            long got = sread_blok(block_, sizeof block_, in_);
            if (got <= 0) return EOF;
            at_ = 0;
            end_ = got;
        }
        return block_[at_++];
    }

private:
    Stream *in_;
    unsigned char block_[32768];
    long at_ = 0;
    long end_ = 0;
};

}  // namespace

int compress_stream(Stream *in, Stream *out, int flags, int hash_size, Counts &counts) {
    const int largest_width = flags & COMPRESS_WIDTH_MASK;
    const bool block_mode = (flags & COMPRESS_BLOCK_MODE) != 0;
    const long table_end = 1L << largest_width;  // no code is entered from here on
    const long first_free = block_mode ? kFirstFreeBlock : kFirstFreePlain;

    counts = Counts{};
    if (!(flags & COMPRESS_NO_HEADER)) {
        unsigned char header[kHeaderSize] = {
            kMagic1, kMagic2, static_cast<unsigned char>(largest_width | (block_mode ? kHeaderBlockMode : 0))};
        if (swrite_blok(header, kHeaderSize, out) != kHeaderSize) return COMPRESS_WRITE_ERROR;
        counts.out = kHeaderSize;
    }

    StringTable table(hash_size, largest_width);
    DebugStream debug((flags & COMPRESS_DEBUG) != 0);
    CodeLister lister(debug.stream());
    CodeWriter writer(out, largest_width, debug.stream() != nullptr ? &lister : nullptr);
    long next_free = first_free;
    RatioWatch watch;

    InputBlocks input(in);
    int c = input.next();
    if (c != EOF) {
        long prefix = c;
        counts.in = 1;
        while ((c = input.next()) != EOF) {
            ++counts.in;
            long code = table.find(c, prefix);
            if (code >= 0) {
                prefix = code;
                continue;
            }
            writer.put(prefix);
            writer.after_code(next_free, false);
            if (next_free < table_end) {
                table.insert(c, prefix, next_free++);
            } else if (block_mode && watch.worse(counts.in, counts.out + writer.written())) {
                table.clear();
                next_free = kFirstFreeBlock;
                writer.put(kClearCode);
                writer.after_code(next_free, true);
            }
            prefix = c;
        }
        if (!(in->flags & SF_ERROR)) {
            writer.put(prefix);
            writer.after_code(next_free, false);
        }
    }
    if (in->flags & SF_ERROR) return COMPRESS_CANNOT_OPEN;
    writer.finish();
    counts.out += writer.written();
    if (writer.failed() || sflush(out) != 0 || (out->flags & SF_ERROR)) return COMPRESS_WRITE_ERROR;

    if (debug.stream() != nullptr && (flags & COMPRESS_VERBOSE)) {
        std::vector<unsigned short> prefixes(table_end, 0);
        std::vector<unsigned char> suffixes(table_end, 0);
        table.for_each([&](long code, long prefix_code, unsigned char byte) {
            prefixes[code] = static_cast<unsigned short>(prefix_code);
            suffixes[code] = byte;
        });
        dump_table(debug.stream(), prefixes.data(), suffixes.data(), first_free, next_free);
    }
    if (counts.out >= counts.in && !(flags & COMPRESS_FORCE)) return COMPRESS_NOT_SMALLER;
    return COMPRESS_OK;
}

}  // namespace lzw
