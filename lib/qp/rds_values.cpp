// Column values of result data set rows: integers and reals read and stored by column type,
// columns copied between sets, and the qp types of column types.
#include <cmath>

#include "qp/qp_trace.h"
#include "qp/rds_internal.h"

namespace {

// Converts column values between the bytes of a row and C numbers, with the column's type choosing
// the format. The functions that take a column number look it up through column(), which reports a
// bad one and gives null, and then add the column's offset to the row, which must be laid out for
// that set. Integers and reals each have a read and a write helper; a type that fits neither is
// reported and answered with 0 or -1. Copies between sets move equal types as bytes and otherwise
// only widen numbers.
constexpr int32_t kNanLong = 0x7fffffff;
constexpr uint8_t kNanByte = 255;

const RdsCol *column(const RDS *set, int col) {
    if (set == nullptr || col < 0 || col >= set->nr_cols) {
        sql_error("RdsId out of range: %d (nr_cols %d)\n", col, set == nullptr ? 0 : set->nr_cols);
        return nullptr;
    }
    return &set->cols[col];
}

// A real truncated towards zero into the 32-bit range (NaN: 0x7fffffff).
int32_t truncate_real(double value) {
    // NaN has to be caught first, since it compares false with both limits and would reach the
    // cast, which is undefined for it. The limits then clamp: 3e9 gives 2147483647, while -2.9 is
    // cast to -2.
    if (std::isnan(value)) return kNanLong;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// RDS_CHR is read unsigned, 0 to 255, while a 16-bit 0xFFFE is sign-extended to -2. Any other type
// is taken as 32 bits, so callers must have tested the type before.
int64_t read_integer(int32_t type, const unsigned char *p) {
    switch (type) {
        case RDS_CHR:
            return p[0];
        case RDS_SHT:
            return static_cast<int16_t>(rds::get_u16(p));
        default:
            return static_cast<int32_t>(rds::get_u32(p));
    }
}

// Stores the low bits without a range check: 300 becomes 44 in an RDS_CHR column, and 70000
// becomes 4464 in an RDS_SHT column.
void write_integer(int32_t type, unsigned char *p, int32_t value) {
    switch (type) {
        case RDS_CHR:
            p[0] = static_cast<uint8_t>(value);
            break;
        case RDS_SHT:
            rds::put_u16(p, static_cast<uint16_t>(value));
            break;
        default:
            rds::put_u32(p, static_cast<uint32_t>(value));
            break;
    }
}

// Relies on the integer types having consecutive numbers from RDS_CHR to RDS_LNG.
bool is_integer(int32_t type) { return type >= RDS_CHR && type <= RDS_LNG; }
bool is_real(int32_t type) { return type == RDS_FLT || type == RDS_DBL; }

}  // namespace

namespace rds {

double get_real(int32_t type, const unsigned char *p) {
    if (type == RDS_FLT) {
        uint32_t bits = rds::get_u32(p);
        float f;
        memcpy(&f, &bits, sizeof f);
        return f;
    }
    // A double is stored as two 32-bit words with the high one first, whatever the host's order:
    // 1.0 is 0x3FF00000 followed by 0. put_real must split it the same way.
    uint64_t bits = (uint64_t{rds::get_u32(p)} << 32) | rds::get_u32(p + 4);
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}

void put_real(int32_t type, unsigned char *p, double value) {
    if (type == RDS_FLT) {
        // The value is rounded to the nearest float here, so 0.1 does not read back as the same
        // double.
        float f = static_cast<float>(value);
        uint32_t bits;
        memcpy(&bits, &f, sizeof bits);
        rds::put_u32(p, bits);
        return;
    }
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    rds::put_u32(p, static_cast<uint32_t>(bits >> 32));
    rds::put_u32(p + 4, static_cast<uint32_t>(bits));
}

}  // namespace rds

// Reals lose their fraction and are clamped by truncate_real. The 0 returned for a bad column or
// type is also a valid value, so only the report tells the two apart.
extern "C" int32_t long_from_rdscol(const RDS *set, int col, const unsigned char *row) {
    const RdsCol *c = column(set, col);
    if (c == nullptr) return 0;
    const unsigned char *p = row + c->offset;
    if (is_integer(c->type)) return static_cast<int32_t>(read_integer(c->type, p));
    if (is_real(c->type)) return truncate_real(rds::get_real(c->type, p));
    QP_ILLEGAL_CONDITION();
    return 0;
}

extern "C" double double_from_rdscol(const RDS *set, int col, const unsigned char *row) {
    const RdsCol *c = column(set, col);
    if (c == nullptr) return 0;
    const unsigned char *p = row + c->offset;
    if (is_integer(c->type)) return static_cast<double>(read_integer(c->type, p));
    if (is_real(c->type)) return rds::get_real(c->type, p);
    QP_ILLEGAL_CONDITION();
    return 0;
}

extern "C" int32_t long_from_rds(const RDS *set, const unsigned char *row) { return long_from_rdscol(set, 0, row); }

extern "C" double double_from_rds(const RDS *set, const unsigned char *row) { return double_from_rdscol(set, 0, row); }

extern "C" int long_to_rdscol(const RDS *set, int col, unsigned char *row, int32_t value) {
    const RdsCol *c = column(set, col);
    if (c == nullptr) return -1;
    if (is_integer(c->type)) {
        write_integer(c->type, row + c->offset, value);
    } else if (is_real(c->type)) {
        // A double holds any int32_t exactly, but an RDS_FLT column has only 24 significant bits:
        // 16777217 reads back as 16777216.
        rds::put_real(c->type, row + c->offset, value);
    } else {
        QP_ILLEGAL_CONDITION();
        return -1;
    }
    return 0;
}

extern "C" int double_to_rdscol(const RDS *set, int col, unsigned char *row, double value) {
    const RdsCol *c = column(set, col);
    if (c == nullptr) return -1;
    if (is_real(c->type)) {
        rds::put_real(c->type, row + c->offset, value);
    } else if (is_integer(c->type)) {
        // NaN becomes 255 in an RDS_CHR column and 0x7fffffff in an RDS_LNG one. An RDS_SHT column
        // keeps the low 16 bits of the latter, which read back as -1.
        bool nan = std::isnan(value);
        write_integer(c->type, row + c->offset, nan && c->type == RDS_CHR ? kNanByte : truncate_real(value));
    } else {
        QP_ILLEGAL_CONDITION();
        return -1;
    }
    return 0;
}

extern "C" int rdscol_to_rdscol(const RDS *from, const unsigned char *from_row, int from_col, const RDS *to,
                                unsigned char *to_row, int to_col) {
    // Both columns are looked up before either is tested, so two bad numbers give two reports.
    const RdsCol *s = column(from, from_col);
    const RdsCol *t = column(to, to_col);
    if (s == nullptr || t == nullptr) return -1;
    const unsigned char *src = from_row + s->offset;
    unsigned char *dst = to_row + t->offset;
    if (s->type == t->type) {
        // Equal types are copied as bytes over the whole column, all its elements together. A
        // 30-byte string put into 20 bytes keeps its first 20; a 10-byte one is followed by 10
        // blanks, or by zeros if the type is not a string. The two columns must not overlap, as
        // memcpy requires.
        uint32_t have = uint32_t{s->len} * s->count;
        uint32_t room = uint32_t{t->len} * t->count;
        uint32_t n = std::min(have, room);
        memcpy(dst, src, n);
        memset(dst + n, t->type == RDS_STR || t->type == RDS_VSTR ? ' ' : 0, room - n);
        return 0;
    }
    // Only conversions that cannot lose a value are allowed: RDS_CHR or RDS_SHT to RDS_LNG, and
    // RDS_FLT to RDS_DBL.
    bool widen_integer = (s->type == RDS_CHR || s->type == RDS_SHT) && t->type == RDS_LNG;
    bool widen_real = s->type == RDS_FLT && t->type == RDS_DBL;
    if (!widen_integer && !widen_real) {
        QP_ILLEGAL_CONDITION();
        return -1;
    }
    // Converts the elements both columns have, each side stepping by its own length: with lengths
    // 2 and 4, element 2 is read at byte 4 and written at byte 8.
    for (int e = 0; e < std::min(s->count, t->count); ++e) {
        const unsigned char *value = src + e * s->len;
        unsigned char *out = dst + e * t->len;
        if (widen_integer)
            write_integer(RDS_LNG, out, static_cast<int32_t>(read_integer(s->type, value)));
        else
            rds::put_real(RDS_DBL, out, rds::get_real(RDS_FLT, value));
    }
    return 0;
}

// Tests ranges of type numbers, so a new type placed between RDS_STR and RDS_VRAW counts as a
// string. 0 means that the type has no qp type.
extern "C" int rdstype_to_qptype(int type) {
    if (is_integer(type)) return RDS_KIND_QP_LONG;
    if (is_real(type)) return RDS_KIND_QP_DOUBLE;
    if (type >= RDS_STR && type <= RDS_VRAW) return RDS_KIND_QP_STRING;
    return 0;
}

extern "C" int rds_size_of_row(const RDS *set) { return set == nullptr ? -1 : set->row_len; }
