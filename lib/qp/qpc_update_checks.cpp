// SET values of an UPDATE checked against their columns: stored as the row stores them,
// refused when the column's storage cannot hold them, then checked by the dictionary.
#include <cstring>
#include <vector>

#include "al_1/float_bits.h"
#include "al_1/kfx_errno.h"
#include "classic_sql.h"
#include "dbc/kfx_domain.h"
#include "qp_oper.h"
#include "qp_trace.h"
#include "qpc_update_execution.h"
#include "qpd/qpd.h"

namespace {

// Bound in both directions for type 4 columns; type 5 columns are written without a limit.
constexpr double kFloatLimit = 9.999999999999e+31;

// Records the error text and both error numbers, and returns -1 so that callers can pass the
// result straight on.
int out_of_range(const char *what, const _dd_column *column) {
    sql_error("Value too %s for column %s", what, column->name);
    qpc_errno(205);
    kfx_errno = 205;
    return -1;
}

// The value's number, or false for a kind that is no number.
bool number_of(const QpOperand *value, double *number) {
    // A 32-bit integer converts to double exactly, so the later range tests lose nothing. Strings
    // are not converted, and on false the output is left untouched.
    if (value->kind == QP_LONG) {
        *number = value->val.lng;
        return true;
    }
    if (value->kind == QP_DOUBLE) {
        *number = value->val.dbl->value;
        return true;
    }
    return false;
}

// The limits are tested before truncation, so 127.5 is refused for a one-byte column although it
// would truncate to 127, while 3.7 is stored as 3. Bytes go high byte first: 300 in two bytes
// becomes 01 2C.
int fill_integer(unsigned char *at, const _dd_column *column, int bytes, double number, double low, double high) {
    if (number > high) return out_of_range("large", column);
    if (number < low) return out_of_range("small", column);
    const auto v = static_cast<int64_t>(number);  // doubles are truncated
    switch (bytes) {
        case 1:
            at[0] = static_cast<unsigned char>(v);
            break;
        case 2:
            at[0] = static_cast<unsigned char>(v >> 8);
            at[1] = static_cast<unsigned char>(v);
            break;
        default:
            // The cast keeps the two's complement bits, so -1 is stored as FF FF FF FF.
            float_bits::store_be32(at, static_cast<uint32_t>(v));
    }
    return 0;
}

// Writes the value at the column's offset as the row stores it; kinds the column does not
// take leave the row unchanged.
int fill_column_value(unsigned char *row, const _dd_column *column, const QpOperand *value) {
    // The caller must have made the row long enough for the column's offset plus size; nothing is
    // checked here.
    unsigned char *at = row + column->offset;
    double number = 0;
    switch (column->type) {
        case 6:
        case 14: {
            if (value->kind != QP_STRING) return 0;
            const size_t length = std::strlen(value->val.str);
            // A string of exactly the column's size fits, without a terminator. Shorter ones are
            // padded with zero bytes: "AB" in a column of 5 gives 41 42 00 00 00.
            if (length > column->size) return out_of_range("large", column);
            std::memset(at, 0, column->size);
            std::memcpy(at, value->val.str, length);
            return 0;
        }
        case 13:
            return 0;
        case 1:
        case 11:
            return number_of(value, &number) ? fill_integer(at, column, 1, number, 0, 127) : 0;
        case 2:
            return number_of(value, &number) ? fill_integer(at, column, 2, number, -32768, 32767) : 0;
        case 3:
        case 7:
        case 8:
        case 9:
        case 10:
        case 12:
            return number_of(value, &number) ? fill_integer(at, column, 4, number, -2147483648.0, 2147483647.0) : 0;
        case 4:
            if (!number_of(value, &number)) return 0;
            if (number > kFloatLimit) return out_of_range("large", column);
            if (number < -kFloatLimit) return out_of_range("small", column);
            float_in(number, at);
            return 0;
        case 5:
            if (number_of(value, &number)) double_in(number, at);
            return 0;
        default:
            return 0;
    }
}

}  // namespace

int check_update_columns(SqlId *id) {
    if (!kfx_dd_check_enabled()) return 0;
    const QpcQuery *top = id->top;
    if (top->set == nullptr || top->tables == nullptr) return 0;
    // One zero-filled scratch row serves the whole SET list, each value landing at its own
    // column's offset. It is never written to the database.
    std::vector<unsigned char> row(top->tables->dd->row_size);
    for (const QpcSetSpec *s = top->set; s != nullptr; s = s->next) {
        const _dd_column *column = s->col->column;
        // A column may end beyond the first table's row_size: offset 40 with size 8 needs 48
        // bytes. Growing has to come before row.data() is taken, since a resize can move the
        // buffer.
        if (static_cast<size_t>(column->offset) + column->size > row.size()) row.resize(column->offset + column->size);
        const QpOperand *value = s->value;
        // Host variables are checked with the value they hold now, so the outcome can differ
        // between executions of the same statement.
        if (value->kind == QPC_HOSTVAR) value = &value->val.hostvar->value;
        // The storage check has already reported its own error, so nothing is added here. It runs
        // first because the dictionary judges the stored bytes and could not see an overflow.
        if (fill_column_value(row.data(), column, value) < 0) return -1;
        if (!kfx_dd_check_column(column, row.data())) {
            sql_error("Value not in range");
            qpc_errno(205);
            kfx_errno = 205;
            return -1;
        }
    }
    return 0;
}
