// Conversions between column values and operands, and the averages of group rows.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "al_1/numbers.h"
#include "qp_oper.h"
#include "qp_trace.h"
#include "qpc_eval.h"
#include "qpc_views.h"
#include "qpd/dd_records.h"
#include "rds_internal.h"

namespace {

// A real truncated to the 32-bit range; NaN is the largest value.
int32_t truncated(double value) {
    // The limits are tested before the cast because converting NaN or an out-of-range real to an
    // integer is undefined in C++. Thus 3e9 gives INT32_MAX and -2.7 gives -2.
    if (std::isnan(value) || value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Tells which types dbccol_to_operand reads as integers. Apart from DD_INT16, which it reads as
// two bytes, they are read as four signed bytes; bytes and enums are absent because they are
// handled before this test.
bool is_integer_type(int dd_type) {
    switch (dd_type) {
        case DD_INT16:
        case DD_INT32:
        case DD_DATE:
        case DD_UTC:
        case DD_LONG_U:
        case DD_LONG_V:
        case DD_SET:
            return true;
        default:
            return false;
    }
}

// Places the record in the caller's buffer when there is one, overlaying any text in it, so a
// buffer holds one value at a time. Without a buffer the record needs the memory of Qpc_top, and
// the result is null when that is not set.
QpDoubleRec *double_record(QpcValueBuffer *buffer) {
    if (buffer != nullptr) return reinterpret_cast<QpDoubleRec *>(buffer->bytes);
    return Qpc_top != nullptr ? qpc_new<QpDoubleRec>() : nullptr;
}

int refuse(int dd_type, int kind) {
    sql_error("Converting dbs type %d to qp type %d not allowed\n", dd_type, kind);
    return -1;
}

}  // namespace

// Turns raw column bytes into an operand. A kind of 0 takes the natural one; otherwise numbers
// convert between QP_LONG and QP_DOUBLE, while bytes and enums give only QP_LONG and text only
// QP_STRING. With a buffer, text and reals point into it and last no longer than it does.
int dbccol_to_operand(const void *value, int dd_type, int length, QpcValueBuffer *buffer, int kind, QpOperand *result) {
    const auto *bytes = static_cast<const unsigned char *>(value);
    if (dd_type == DD_BYTE || dd_type == DD_ENUM) {
        if (kind != 0 && kind != QP_LONG) return refuse(dd_type, kind);
        result->kind = QP_LONG;
        result->val.lng = bytes[0];
        return 0;
    }
    if (dd_type == DD_STRING || dd_type == DD_MBSTRING || dd_type == DD_BLOB) {
        if (kind != 0 && kind != QP_STRING) return refuse(dd_type, kind);
        if (length <= 0) {
            fprintf(stderr, "Size = 0 in kfxcol_to_iqcol\n");
            return -1;
        }
        char *text = nullptr;
        if (buffer != nullptr) {
            // One byte is kept for the terminator, so the longest text accepted is
            // QPC_VALUE_BUFFER - 1 bytes.
            if (length >= QPC_VALUE_BUFFER) {
                sql_error("String too long in expression");
                return -1;
            }
            text = buffer->bytes;
            memcpy(text, bytes, static_cast<size_t>(length));
            text[length] = '\0';
        } else {
            if (Qpc_top == nullptr) return -1;
            text = static_cast<char *>(qpc_alloc(length + 1));
            if (text == nullptr) return -1;
            memcpy(text, bytes, static_cast<size_t>(length));
        }
        result->kind = QP_STRING;
        result->val.str = text;
        return 0;
    }
    double real = 0;
    long integer = 0;
    bool is_real = dd_type == DD_FLOAT || dd_type == DD_DOUBLE;
    if (dd_type == DD_INT16)
        integer = static_cast<int16_t>(rds::get_u16(bytes));
    else if (is_integer_type(dd_type))
        integer = static_cast<int32_t>(rds::get_u32(bytes));
    else if (is_real)
        real = rds::get_real(dd_type == DD_FLOAT ? RDS_FLT : RDS_DBL, bytes);
    else
        return refuse(dd_type, kind);
    int natural = is_real ? QP_DOUBLE : QP_LONG;
    if (kind == 0) kind = natural;
    if (kind == QP_LONG) {
        result->kind = QP_LONG;
        // A real loses its fraction here: 2.9 becomes 2, and values beyond 32 bits are clamped by
        // truncated.
        result->val.lng = is_real ? truncated(real) : static_cast<int32_t>(integer);
        return 0;
    }
    if (kind != QP_DOUBLE) return refuse(dd_type, kind);
    QpDoubleRec *rec = double_record(buffer);
    if (rec == nullptr) return -1;
    // The digit count is taken from the column's byte length, so a length of 8 gives diga 8.
    rec->diga = static_cast<uint8_t>(length);
    rec->rnd = 1;
    rec->value = is_real ? real : static_cast<double>(integer);
    result->kind = QP_DOUBLE;
    result->val.dbl = rec;
    return 0;
}

// The -1 for a wrong kind is also a valid value, so a caller that must tell them apart has to
// check the kind itself, as eval_num does.
long get_long_from_operand(const QpOperand *op) {
    if (op->kind == QP_LONG) return op->val.lng;
    if (op->kind == QP_DOUBLE) return truncated(op->val.dbl->value);
    sql_error("Illegal type %d for get_long_value", op->kind);
    return -1;
}

// Gives the value together with its digit count; an integer counts as 6 digits, which matters when
// arithmetic takes the smaller count of two operands.
double get_double_from_operand(const QpOperand *op, int *diga) {
    if (op->kind == QP_LONG) {
        *diga = 6;
        return op->val.lng;
    }
    if (op->kind == QP_DOUBLE) {
        *diga = op->val.dbl->diga;
        return op->val.dbl->value;
    }
    sql_error("Illegal type %d for get_dbl_value", op->kind);
    *diga = 6;
    return -1;
}

// Both sides are rounded before they are compared, so differences below the given precision
// vanish: with 2 digits, 1.001 and 1.004 both become 1.00 and the result is 0. A negative digit
// count stands for 6.
int qp_cmp_double(int digits, double a, double b) {
    if (digits < 0) digits = 6;
    a = b_round(a, digits, ROUND_HALF_ADJUST);
    b = b_round(b, digits, ROUND_HALF_ADJUST);
    if (a > b) return 1;
    if (a < b) return -1;
    return 0;
}

// Two different kinds meet as QP_DOUBLE, even when one of them is a string; equal kinds stay as
// they are.
int select_qptype(int a, int b) { return a == b ? a : QP_DOUBLE; }

// Only sums and averages depend on the column's type, so col may be null for the other functions.
// DBV_NONE is the answer both for an unknown function and for a type that cannot be summed.
int map_qpc_to_dbv_func(int func, const QpcCol *col) {
    switch (func) {
        case QSEL_COUNT:
            return DBV_COUNT;
        case QSEL_MIN:
            return DBV_MIN;
        case QSEL_MAX:
            return DBV_MAX;
        case QSEL_EXISTS_ITEM:
            return DBV_EXISTS;
        case QSEL_AVG:
        case QSEL_SUM:
            break;
        default:
            return DBV_NONE;
    }
    // DD types 1-3 and 7-12 sum as integers, 4 and 5 as reals; strings and the rest cannot.
    int type = col != nullptr && col->column != nullptr ? col->column->type : 0;
    bool real = type == DD_FLOAT || type == DD_DOUBLE;
    if (type == 0 || type == DD_STRING || type >= DD_COMBINED) {
        QP_ILLEGAL_CONDITION();
        return DBV_NONE;
    }
    if (func == QSEL_AVG) return real ? DBV_AVG_D : DBV_AVG_L;
    return real ? DBV_SUM_D : DBV_SUM_L;
}

// Turns the sums in a group row into averages, in place, so it must run once per row. avg_cols is
// a list of column numbers from 1, ended by 0, and count_col is numbered the same way; an empty
// list leaves the row untouched.
int count_avg(RDS *set, const int16_t *avg_cols, int count_col, unsigned char *row) {
    if (avg_cols == nullptr || avg_cols[0] == 0) return 0;
    if (count_col < 1 || count_col > set->nr_cols) {
        QP_ILLEGAL_CONDITION();
        return -1;
    }
    auto count = static_cast<int32_t>(rds::get_u32(row + set->cols[count_col - 1].offset));
    // A group counts at least one row; a zero count leaves the sums as they are.
    if (count == 0) return 0;
    for (const int16_t *c = avg_cols; *c != 0; ++c) {
        // Columns are checked as they are reached, so on -1 the ones before the bad entry have
        // already been divided.
        if (*c < 1 || *c > set->nr_cols) {
            QP_ILLEGAL_CONDITION();
            return -1;
        }
        const RdsCol &col = set->cols[*c - 1];
        unsigned char *at = row + col.offset;
        switch (col.type) {
            case RDS_CHR:
                at[0] = static_cast<unsigned char>(at[0] / count);
                break;
            case RDS_SHT:
                // The inner cast restores the sign before dividing: a sum of -7 over 2 rows gives
                // -3, as integer division drops the fraction.
                rds::put_u16(at, static_cast<uint16_t>(static_cast<int16_t>(rds::get_u16(at)) / count));
                break;
            case RDS_LNG: {
                // INT32_MIN / -1 is the one quotient that does not fit.
                auto sum = static_cast<int64_t>(static_cast<int32_t>(rds::get_u32(at)));
                rds::put_u32(at, static_cast<uint32_t>(static_cast<int32_t>(sum / count)));
                break;
            }
            case RDS_FLT:
            case RDS_DBL:
                // Reals keep their fraction and their stored width: a sum of 17 over 5 rows gives
                // 3.4, where an integer column gives 3.
                rds::put_real(col.type, at, rds::get_real(col.type, at) / count);
                break;
            default:
                fprintf(stderr, "Illegal type %d for AVG\n", col.type);
                return -1;
        }
    }
    return 0;
}
