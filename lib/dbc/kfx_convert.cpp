// Row conversions of bound variables. Integer columns are big-endian in the row whatever the
// variable's width; reals are native, and a real crossing between float and double is
// rounded to the domain's decimals.
#include "dbc/kfx_convert.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "al_1/numbers.h"
#include "qpd/qpd.h"

namespace {

// Zero means that the type has no numeric width; such columns are copied as plain bytes of the
// bind's size.
int column_width(int type) { return dd_value_width(type); }

// Gives the width in the program's memory, which may differ from the column's width in the row.
// Types not named here use the column's width.
int variable_width(int type) {
    switch (type) {
        case DD_BYTE:
            return 1;
        case DD_INT16:
            return 2;
        case DD_FLOAT:
            return 4;
        case DD_DOUBLE:
            return 8;
        default:
            return column_width(type);
    }
}

bool is_integer(int type) { return column_width(type) > 0 && type != DD_FLOAT && type != DD_DOUBLE; }

// The first byte is the most significant: 01 02 reads as 258. The sign is left to the caller.
uint32_t get_be(const unsigned char *p, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | p[i];
    return v;
}

// Writes from the last byte backwards and drops bits that do not fit, so -2 in two bytes becomes
// FF FE.
void put_be(unsigned char *p, int width, uint32_t v) {
    for (int i = width - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<unsigned char>(v);
}

// A variable's integer as the conversion table takes it: one byte unsigned, wider ones signed.
int64_t read_variable(const unsigned char *p, int type) {
    switch (variable_width(type)) {
        case 1:
            return *p;
        case 2: {
            int16_t v;
            // Copied bytewise, because a bound variable or a row field need not be aligned for its
            // type.
            std::memcpy(&v, p, 2);
            return v;
        }
        default: {
            int32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

// A narrower variable keeps only the low bits: 300 stored in one byte becomes 44.
void write_variable(unsigned char *p, int type, int64_t value) {
    switch (variable_width(type)) {
        case 1:
            *p = static_cast<unsigned char>(value);
            break;
        case 2: {
            auto v = static_cast<int16_t>(value);
            std::memcpy(p, &v, 2);
            break;
        }
        default: {
            auto v = static_cast<int32_t>(value);
            std::memcpy(p, &v, 4);
            break;
        }
    }
}

// The row's integer widened for the variable: one byte zero-extended, two bytes sign-extended.
int64_t read_column(const unsigned char *p, int type) {
    int width = column_width(type);
    uint32_t raw = get_be(p, width);
    // A byte of 200 stays 200, while the two bytes FF FE below become -2.
    if (width == 1) return raw;
    if (width == 2) return static_cast<int16_t>(raw);
    return static_cast<int32_t>(raw);
}

// If rounding turns a finite value into infinity or NaN, the unrounded value is kept.
double rounded(double value, const kfx_bind_map *e) {
    double r = b_round(value, e->diga, e->rn);
    return std::isfinite(r) || !std::isfinite(value) ? r : value;
}

bool is_real(int type) { return type == DD_FLOAT || type == DD_DOUBLE; }

double read_real(const unsigned char *p, int type) {
    if (type == DD_FLOAT) {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    double d;
    std::memcpy(&d, p, 8);
    return d;
}

void write_real(unsigned char *p, int type, double value) {
    if (type == DD_FLOAT) {
        auto f = static_cast<float>(value);
        std::memcpy(p, &f, 4);
    } else {
        std::memcpy(p, &value, 8);
    }
}

// The order of the tests matters. Equal real types are copied bit for bit, so no rounding touches
// them; other reals are converted and rounded, integers go through big-endian form, and the rest
// is copied as bytes.
void element_to_row(const kfx_bind_map *e, const unsigned char *var, unsigned char *row) {
    int ct = e->column_type, vt = e->variable_type;
    if (is_real(ct) && ct == vt) {
        std::memcpy(row, var, static_cast<size_t>(column_width(ct)));
    } else if (is_real(ct)) {
        write_real(row, ct, rounded(read_real(var, vt), e));
    } else if (is_integer(ct)) {
        put_be(row, column_width(ct), static_cast<uint32_t>(read_variable(var, vt)));
    } else {
        std::memcpy(row, var, e->size);
    }
}

// The mirror of element_to_row with the same order of cases, so a value of equal real type comes
// back with its bits unchanged.
void element_from_row(const kfx_bind_map *e, const unsigned char *row, unsigned char *var) {
    int ct = e->column_type, vt = e->variable_type;
    if (is_real(ct) && ct == vt) {
        std::memcpy(var, row, static_cast<size_t>(column_width(ct)));
    } else if (is_real(ct)) {
        write_real(var, vt, rounded(read_real(row, ct), e));
    } else if (is_integer(ct)) {
        write_variable(var, vt, read_column(row, ct));
    } else {
        std::memcpy(var, row, e->size);
    }
}

// Array elements are spaced differently on the two sides. With a column two bytes wide and a
// variable of four, element 3 lies 6 bytes into the column and 12 bytes into the variable.
int row_step(const kfx_bind_map *e) {
    int w = column_width(e->column_type);
    return w ? w : e->size;
}

// Tests the column's width, not the variable's, so that plain byte columns step by size on both
// sides.
int variable_step(const kfx_bind_map *e) {
    return column_width(e->column_type) ? variable_width(e->variable_type) : e->size;
}

}  // namespace

// A count of 0 marks a single value and is handled as one element. The offset is the place of the
// first element in the row.
extern "C" void system_to_independent(const kfx_bind_map *e, unsigned char *row) {
    const auto *var = static_cast<const unsigned char *>(e->variable);
    int count = e->count ? e->count : 1;
    for (int i = 0; i < count; ++i) element_to_row(e, var + i * variable_step(e), row + e->offset + i * row_step(e));
}

extern "C" void independent_to_system(const kfx_bind_map *e, const unsigned char *row) {
    auto *var = static_cast<unsigned char *>(e->variable);
    int count = e->count ? e->count : 1;
    for (int i = 0; i < count; ++i) element_from_row(e, row + e->offset + i * row_step(e), var + i * variable_step(e));
}

// With a count of 0 the pointer is no bind map but the caller's row itself, returned as it is.
// Callers must therefore go on with the returned pointer and not with buffer, and it can be null.
extern "C" unsigned char *bind_to_buf(kfx_bind_map *binds, int count, unsigned char *buffer) {
    if (count == 0) return reinterpret_cast<unsigned char *>(binds);
    for (int i = 0; i < count; ++i) system_to_independent(&binds[i], buffer);
    return buffer;
}

// Has no case for a count of 0: nothing is copied then, and the row is returned unchanged.
extern "C" unsigned char *buf_to_bind(kfx_bind_map *binds, int count, unsigned char *row) {
    for (int i = 0; i < count; ++i) independent_to_system(&binds[i], row);
    return row;
}

extern "C" unsigned char *kfx_bind_to_buf(kfx_cursor *handle, unsigned char *buffer) {
    return bind_to_buf(handle->map, handle->bind_count, buffer);
}

extern "C" unsigned char *kfx_buf_to_bind(kfx_cursor *handle, unsigned char *row) {
    return buf_to_bind(handle->map, handle->bind_count, row);
}

// Returns -1 when there is neither a bound row nor a company bind.
extern "C" int get_compnr_from_bind(kfx_cursor *handle) {
    if (handle->bind_count == 0) {
        if (!handle->binds) return -1;
        const auto *row = reinterpret_cast<const unsigned char *>(handle->binds);
        // In a whole row the company follows the real columns after a gap of four bytes: with
        // real_len 100 it takes bytes 104 and 105, high byte first.
        return static_cast<int>(get_be(row + handle->table->real_len + 4, 2));
    }
    const kfx_bind_map *e = handle->compnr_bind;
    if (!e) return -1;
    return static_cast<int>(read_variable(static_cast<const unsigned char *>(e->variable), e->variable_type));
}

// Writes to the same place that get_compnr_from_bind reads, and does nothing when the handle has
// no such place.
extern "C" void put_compnr_in_bind(kfx_cursor *handle, int company) {
    if (handle->bind_count == 0) {
        if (!handle->binds) return;
        put_be(reinterpret_cast<unsigned char *>(handle->binds) + handle->table->real_len + 4, 2,
               static_cast<uint32_t>(company));
        return;
    }
    if (kfx_bind_map *e = handle->compnr_bind)
        write_variable(static_cast<unsigned char *>(e->variable), e->variable_type, company);
}

extern "C" int col_compare(const unsigned char *a, const unsigned char *b, _dd_column *column) {
    // kfx_compare_cols takes a list ended by null, so the single column is wrapped in one.
    _dd_column *one[2] = {column, nullptr};
    return kfx_compare_cols(a, b, one);
}
