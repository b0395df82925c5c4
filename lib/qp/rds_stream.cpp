// The stream image of a result data set (4-byte size, 4-byte row count, the byte space), both
// ways, and the seam of the direct transfer to an in-process driver library.
#include <cstdio>
#include <vector>

#include "al_1/stream.h"
#include "qp/qp_trace.h"
#include "qp/rds_index.h"
#include "qp/rds_internal.h"

namespace {

// Sends a result set to a stream and rebuilds one from it, moving the byte space in pieces of at
// most RDS_CHUNK bytes through rds_read and rds_write. Both directions handle the size first and
// stop when it is 0, so an empty set's image holds no row count. The writer offers the byte space
// to the installed hook before copying it itself. The reader checks the bytes against the row
// count, row by row for a reduced set, and then rebuilds the index. Once the arguments are
// accepted, a failed read goes through fail_read, which resets the set.
RdsDirectTransferFn g_direct_transfer = nullptr;

// The length is passed twice: once as the number to print and once as the precision of %.*s, which
// bounds the print because a chunk has no terminating zero.
void trace_chunk(char tag, const unsigned char *bytes, uint32_t n) {
    if (Qpc_debug & QP_TRACE_STREAM_FIELDS)
        qpdump(0, tag == 'm' ? "(m%d)%.*s " : "(M%d)%.*s ", static_cast<int>(n), static_cast<int>(n),
               reinterpret_cast<const char *>(bytes));
}

void trace_field(const char *format, uint32_t value) {
    if (Qpc_debug & QP_TRACE_STREAM_FIELDS) qpdump(0, format, static_cast<int>(value));
}

// Checks reduced rows as their bytes arrive, keeping the unfinished row.
class ReducedImageCheck {
public:
    ReducedImageCheck(const RDS *set, uint32_t count) : set_(set), count_(count) {}

    bool feed(const unsigned char *bytes, uint32_t n) {
        pending_.insert(pending_.end(), bytes, bytes + n);
        size_t at = 0;
        while (at < pending_.size()) {
            if (ended_) return false;  // bytes after the end mark
            int r = rds::check_reduced_row(set_, pending_.data() + at, static_cast<uint32_t>(pending_.size() - at));
            // -2 leaves the tail in pending_, so a row split over two chunks is checked again from
            // its start when the next feed has added more bytes.
            if (r == -2) break;
            if (r < 0) return false;
            // The end mark takes 4 bytes and is accepted only after exactly count_ rows. A byte
            // behind it, in this feed or a later one, fails at the top of the loop.
            if (r == 0) {
                if (rows_ != count_) return false;
                ended_ = true;
                at += 4;
                continue;
            }
            // Counted before the comparison: with a count_ of 2 the third row is refused as soon
            // as it is whole.
            if (++rows_ > count_) return false;
            at += static_cast<size_t>(r);
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(at));
        return true;
    }

    // A row cut short stays in pending_, and missing rows leave rows_ below count_; either one
    // makes the image incomplete.
    bool complete() const { return pending_.empty() && rows_ == count_; }

private:
    const RDS *set_;
    uint32_t count_;
    uint32_t rows_ = 0;
    bool ended_ = false;
    std::vector<unsigned char> pending_;
};

bool read_u32(Stream *stream, uint32_t *value) {
    int32_t v = r_long(stream);
    // The value itself cannot signal a failure, as any 32-bit pattern may be data, so the stream's
    // flags decide.
    if (stream->flags & (SF_ERROR | SF_EOF)) return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

int fail_read(RDS *set) {
    rds_reset(set, 1);
    sql_error("Broken result data set image");
    return -1;
}

}  // namespace

extern "C" void rds_set_direct_transfer_hook(RdsDirectTransferFn hook) { g_direct_transfer = hook; }

extern "C" int rds_write_to_sp(RDS *set, Stream *stream) {
    if (set == nullptr || stream == nullptr) return -1;
    trace_field("(bu4)%d ", set->size);
    if (w_bu4(stream, set->size) != 0) return -1;
    if (set->size == 0) return 0;
    trace_field("(bu4)%d ", static_cast<uint32_t>(set->tot_entry));
    if (w_bu4(stream, static_cast<uint32_t>(set->tot_entry)) != 0) return -1;
    // The size and row count are already on the stream, so the hook replaces only the byte space.
    // A positive answer ends in success, a negative one in -1, and 0 falls through to the chunk
    // loop.
    if (g_direct_transfer != nullptr) {
        int handed = g_direct_transfer(stream, set, set->size, rds_read);
        if (handed != 0) return handed > 0 ? 0 : -1;
    }
    unsigned char chunk[RDS_CHUNK];
    for (uint32_t at = 0; at < set->size;) {
        uint32_t n = std::min<uint32_t>(RDS_CHUNK, set->size - at);
        if (rds_read(set, at, chunk, n) != 0) return -1;
        trace_chunk('m', chunk, n);
        if (swrite_blok(chunk, n, stream) != static_cast<long>(n)) return -1;
        at += n;
    }
    return 0;
}

extern "C" int rds_read_from_sp(RDS *set, Stream *stream) {
    if (set == nullptr || stream == nullptr) return -1;
    rds_reset(set, 1);
    uint32_t size;
    if (!read_u32(stream, &size)) return fail_read(set);
    trace_field("(Bu4)%d ", size);
    if (size == 0) return 0;
    uint32_t count;
    // tot_entry and nr_rows are signed 32-bit numbers, so a larger count could not be stored.
    if (!read_u32(stream, &count) || count > INT32_MAX) return fail_read(set);
    trace_field("(Bu4)%d ", count);
    bool reduced = rds::is_reduced(set);
    // Rows of a set that is not reduced all take one stride. The product is formed in 64 bits
    // because 1073741825 rows of 4 bytes would wrap to 4 in 32 bits and match a size of 4.
    if (!reduced && uint64_t{count} * rds::stride(set) != size) return fail_read(set);
    ReducedImageCheck check(set, count);
    unsigned char chunk[RDS_CHUNK];
    for (uint32_t at = 0; at < size;) {
        uint32_t n = std::min<uint32_t>(RDS_CHUNK, size - at);
        if (sread_blok(chunk, n, stream) != static_cast<long>(n)) return fail_read(set);
        trace_chunk('M', chunk, n);
        // Checked before rds_write, so a chunk with a malformed row never enters the set.
        if (reduced && !check.feed(chunk, n)) return fail_read(set);
        if (rds_write(set, at, chunk, n) != 0) return fail_read(set);
        at += n;
    }
    if (reduced && !check.complete()) return fail_read(set);
    // The image carries no index entries, so each row is entered again under its own number, with
    // its abbreviation taken from the stored bytes.
    if (rds::is_indexed(set)) {
        for (uint32_t i = 0; i < count; ++i) {
            const unsigned char *row = rds::row_bytes(set, i);
            if (row == nullptr ||
                rds_index_insert(set->index, static_cast<int32_t>(i), i, rds::abbreviate(set, row)) != 0)
                return fail_read(set);
        }
        set->nr_rows = static_cast<int32_t>(count);
    }
    set->tot_entry = static_cast<int32_t>(count);
    rds_start_get_seq(set);
    return 0;
}
