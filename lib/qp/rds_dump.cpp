// Trace dumps of result data sets on standard error: layout, specs, statistics and rows,
// expanded and reduced. Dumping leaves a set's reading position and work row as they were.
#include <cstdio>
#include <vector>

#include "qp/qp_trace.h"
#include "qp/rds_index.h"
#include "qp/rds_internal.h"

namespace {

// Prints result sets through qpdump. dump_rds_info runs the full sequence of statistics, columns,
// index, grouping and rows, while the short form keeps to statistics and rows. Rows come from
// each_row, which passes them to dump_rds_row; for a reduced set, on request, the stored bytes
// then go to dump_rds_row_reduced. Both row printers leave real values to dump_value. The expanded
// printer takes column flags from set->cols, so a row has to be printed before the next is read.
void dump_value(const RdsCol &col, const unsigned char *p, uint32_t n) {
    switch (col.type) {
        case RDS_CHR:
            qpdump(0, "[chr]%d ", p[0]);
            break;
        case RDS_SHT:
            qpdump(0, "[sht]%d ", static_cast<int16_t>(rds::get_u16(p)));
            break;
        case RDS_LNG:
            qpdump(0, "[lng]%d ", static_cast<int32_t>(rds::get_u32(p)));
            break;
        case RDS_FLT:
            qpdump(0, "[flt]%g ", rds::get_real(RDS_FLT, p));
            break;
        case RDS_DBL:
            qpdump(0, "[dbl]%g ", rds::get_real(RDS_DBL, p));
            break;
        case RDS_STR:
        case RDS_VSTR:
            qpdump(0, col.type == RDS_STR ? "[str(%d)]'%.*s' " : "[vstr(%d)]'%.*s' ", col.len * col.count,
                   static_cast<int>(n), reinterpret_cast<const char *>(p));
            break;
        case RDS_RAW:
        case RDS_VRAW:
            qpdump(0, col.type == RDS_RAW ? "[raw(%d)]" : "[vraw(%d)]", col.len * col.count);
            for (uint32_t i = 0; i < n; ++i) qpdump(0, "%02x", p[i]);
            qpdump(0, " ");
            break;
        default:
            qpdump(0, "[?%d] ", col.type);
            break;
    }
}

// Rows of a set in reading order, with the set's reading state kept.
template <typename Visit>
void each_row(RDS *set, Visit visit) {
    int32_t position = set->position;
    uint32_t offset = set->offset;
    std::vector<unsigned char> work;
    // The descriptors are copied too, since dump_rds_row prints from their state flags, which go
    // with the row being read.
    std::vector<RdsCol> cols(set->cols, set->cols + set->nr_cols);
    // Without a work row, work stays empty and nothing is copied back. The bytes to keep are
    // row_len for a reduced set and status_bytes otherwise.
    if (set->work_row != nullptr)
        work.assign(set->work_row, set->work_row + (rds::is_reduced(set) ? set->row_len : rds::status_bytes(set)));
    std::vector<unsigned char> row(set->row_len);
    rds_start_get_seq(set);
    for (;;) {
        // Taken before the read, so that visit gets the offset at which this row's read began.
        uint32_t at = set->offset;
        if (rds_get_seq(set, row.data()) != 0) break;
        visit(row.data(), at);
    }
    set->position = position;
    set->offset = offset;
    if (!work.empty()) memcpy(set->work_row, work.data(), work.size());
    memcpy(set->cols, cols.data(), cols.size() * sizeof(RdsCol));
}

}  // namespace

// The flags are tested in the order null, unref, clear, and the bytes of a flagged column are not
// printed. Variable-length columns are passed on at their full width here.
extern "C" void dump_rds_row(const RDS *set, const unsigned char *row) {
    for (int i = 0; i < set->nr_cols; ++i) {
        const RdsCol &col = set->cols[i];
        if (col.state & RDS_NULL)
            qpdump(0, "<null> ");
        else if (col.state & RDS_UNREF)
            qpdump(0, "<unref> ");
        else if (col.state & RDS_CLEAR)
            qpdump(0, "<clear> ");
        else
            dump_value(col, row + col.offset, uint32_t{col.len} * col.count);
    }
    qpdump(0, "\n");
}

// Returns the bytes used, 4 at the end of the set, or -1 for a broken row. check_reduced_row has
// to come first, because the loop below tests neither length nor column numbers.
extern "C" int dump_rds_row_reduced(const RDS *set, const unsigned char *bytes, uint32_t length) {
    int used = rds::check_reduced_row(set, bytes, length);
    if (used < 0) {
        qpdump(0, "Broken reduced row\n");
        return -1;
    }
    if (used == 0) {
        qpdump(0, "End of RDS\n");
        return 4;
    }
    // The stored number is one higher than the one shown: 8 prints as [7].
    qpdump(0, "[%ld]", static_cast<long>(rds::get_u32(bytes)) - 1);
    uint32_t at = 4;
    for (;;) {
        // An entry is a two-byte column number counted from 1, then a state byte. The first entry
        // starts at 4 and its value at 7; a four-byte long there puts the next entry at 11.
        int nr = rds::get_u16(bytes + at);
        uint8_t state = bytes[at + 2];
        at += 3;
        const RdsCol &col = set->cols[nr - 1];
        qpdump(0, " %d:", nr);
        if (state & RDS_UNCHANGED) {
            qpdump(0, "=");
        } else if (state & RDS_VALUE) {
            uint32_t n = uint32_t{col.len} * col.count;
            // Variable types carry a two-byte length before the value. With len 1 and count 20, an
            // RDS_VSTR of 5 bytes moves at by 7, an RDS_STR by 20.
            if (col.type == RDS_VSTR || col.type == RDS_VRAW) {
                n = rds::get_u16(bytes + at);
                at += 2;
            }
            dump_value(col, bytes + at, n);
            at += n;
        } else {
            qpdump(0, "%s", (state & RDS_NULL) ? "NULL" : (state & RDS_UNREF) ? "UNREF" : "CLEAR");
        }
        if (state & RDS_LAST) break;
    }
    qpdump(0, "\n");
    return used;
}

extern "C" void dump_rds_rows(RDS *set, int reduced) {
    if (set == nullptr) return;
    std::vector<unsigned char> bytes(set->max_row);
    each_row(set, [&](const unsigned char *row, uint32_t at) {
        dump_rds_row(set, row);
        if (!reduced || !rds::is_reduced(set)) return;
        long n = rds_read_some(set, at, bytes.data(), set->max_row);
        if (n > 0) dump_rds_row_reduced(set, bytes.data(), static_cast<uint32_t>(n));
    });
}

extern "C" void dump_rds_statistics(const RDS *set) {
    if (!rds::is_reduced(set)) {
        qpdump(0, "Rows %d, total used %ld\n", set->tot_entry, static_cast<long>(set->size));
        return;
    }
    qpdump(0, "Reduction at entry %d, total used %ld (row size %d, reduce size %d)\n", set->tot_entry,
           static_cast<long>(set->size), set->row_len, set->max_row);
    // An empty set counts as one row to avoid dividing by zero. With size 600, 10 rows, max_row
    // 120 and row_len 100, the ratios print as 0.50 and 0.60.
    double rows = set->tot_entry > 0 ? set->tot_entry : 1;
    qpdump(0, "Total unreduced: %2.2f\n", set->size / (set->max_row * rows));
    qpdump(0, "Without reduction: %2.2f\n", set->size / (set->row_len * rows));
}

extern "C" void dump_rds_cols(const RDS *set) {
    for (int i = 0; i < set->nr_cols; ++i) {
        const RdsCol &c = set->cols[i];
        qpdump(0, "[%2d] type %3d dept %3d size %3d offset %3d\n", i + 1, c.type, c.count, c.len, c.offset);
    }
}

extern "C" void dump_rds_index(const RDS *set) {
    if (set->order == nullptr) return;
    qpdump(0, "Index:");
    for (const int16_t *o = set->order; *o != 0; ++o) qpdump(0, " %d", *o);
    qpdump(0, "\n");
}

extern "C" void dump_rds_group(const RDS *set) {
    if (set->group == nullptr) return;
    qpdump(0, "Group Index:");
    for (const int16_t *g = set->group->group_cols; g != nullptr && *g != 0; ++g) qpdump(0, " %d", *g);
    qpdump(0, "\nGroup Func: ");
    // aggr[i].col counts from 0, unlike the output of dump_rds_cols: a 2 here is the column listed
    // there as 3.
    for (int i = 0; i < set->group->nr_aggr; ++i)
        qpdump(0, " %d (%s)", set->group->aggr[i].col, rds_group_func(set->group->aggr[i].func));
    qpdump(0, "\n");
}

extern "C" void dump_rds_info(RDS *set) {
    if (set == nullptr) return;
    qpdump(0, "Dump Info on RDS:\n");
    qpdump(0, "MalId %ld - Size %d %d - Flag %d\n", static_cast<long>(set->mal_id), set->max_row, set->row_len,
           set->flags);
    dump_rds_statistics(set);
    dump_rds_cols(set);
    dump_rds_index(set);
    dump_rds_group(set);
    dump_rds_rows(set, 1);
}

extern "C" void dump_rds_info_short(RDS *set) {
    if (set == nullptr) return;
    qpdump(0, "Info on RDS:\n");
    dump_rds_statistics(set);
    dump_rds_rows(set, 0);
}
