// Foreign keys as packed bytes: taken out of a row, their empty values, and whether they are filled.
#include <cstring>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "dbc/kfx_ref_work.h"
#include "dbc/kfx_references.h"
#include "qpd/qpd.h"

namespace {

// True for a size of 0, which is why column_filled tests the size first and calls a column without
// bytes not filled.
bool all_bytes(const unsigned char *at, int size, unsigned char a, unsigned char b) {
    for (int i = 0; i < size; ++i)
        if (at[i] != a && at[i] != b) return false;
    return true;
}

// Gives -1 in both cases, so callers can return it directly; only the error differs, 512 for a
// blob and 215 for another type.
int refuse_blob(const _dd_column *column, const char *where, int type) {
    if (type == DD_BLOB) {
        LOG_MESG(where, 0, "BLOB column (%s) cannot be a part of an index or references\n", column->name);
        kfx_errno = 512;
    } else {
        LOG_MESG(where, 0, "unknown type in %s 0%o\n", where, type);
        kfx_errno = 215;
    }
    return -1;
}

// 1 filled, 0 not, -1 error; *key moves past the column's bytes.
int column_filled(const _dd_column *column, const unsigned char **key) {
    if (column->type == DD_COMBINED) {
        int filled = 1;
        // The loop goes on after an empty part so that the key pointer passes all of them. Parts
        // of 1, 0 and 1 give 0, with the pointer at the next column.
        for (_dd_column **c = column->children; c && *c; ++c) {
            int r = column_filled(*c, key);
            if (r < 0) return -1;
            filled = filled && r;
        }
        return filled;
    }
    // The start is kept and the pointer moved on before the type is looked at, so each return
    // below leaves it behind this column.
    const unsigned char *at = *key;
    *key += column->size;
    switch (kfx_key_value(column->type)) {
        case KfxKeyValue::Integer:
        case KfxKeyValue::Raw:
            return column->size > 0 && !all_bytes(at, column->size, 0, 0);
        case KfxKeyValue::Single: {
            // Packed keys have no alignment, hence the copy instead of a cast. Negative zero
            // compares equal to zero and counts as not filled.
            float value;
            std::memcpy(&value, at, sizeof value);
            return value != 0.0f;
        }
        case KfxKeyValue::Double: {
            double value;
            std::memcpy(&value, at, sizeof value);
            return value != 0.0;
        }
        case KfxKeyValue::Text:
            // Blanks and zero bytes may be mixed: a text of two blanks and a zero byte is still
            // empty.
            return column->size > 0 && !all_bytes(at, column->size, ' ', 0);
        default:
            return refuse_blob(column, "dbc_chk_key_filled", column->type);
    }
}

}  // namespace

// Dates, enums and sets share the integer group and are tested and bound as integers. A combined
// column falls under Other, like a blob, so callers must go down to its children before they ask.
KfxKeyValue kfx_key_value(int type) {
    switch (type) {
        case DD_BYTE:
        case DD_INT16:
        case DD_INT32:
        case DD_DATE:
        case DD_UTC:
        case DD_LONG_U:
        case DD_LONG_V:
        case DD_ENUM:
        case DD_SET:
            return KfxKeyValue::Integer;
        case DD_FLOAT:
            return KfxKeyValue::Single;
        case DD_DOUBLE:
            return KfxKeyValue::Double;
        case DD_STRING:
        case DD_MBSTRING:
            return KfxKeyValue::Text;
        case DD_RAW:
            return KfxKeyValue::Raw;
        default:
            return KfxKeyValue::Other;
    }
}

// Writes the parts one after another without padding and returns the place behind the last byte:
// parts of 4 and 2 bytes move it by 6. The caller must provide the room.
extern "C" unsigned char *extract_frgn_key(const _dd_column *column, unsigned char *destination,
                                           const unsigned char *row) {
    if (column->type == DD_COMBINED) {
        for (_dd_column **c = column->children; c && *c; ++c) destination = extract_frgn_key(*c, destination, row);
        return destination;
    }
    std::memcpy(destination, row + column->offset, column->size);
    return destination + column->size;
}

// Writes the values that column_filled takes as not filled, in the order extract_frgn_key would
// pack them. Returns the place behind the key, or null with kfx_errno set; the columns before the
// refused one are then already written.
extern "C" unsigned char *nullify_key(_dd_column *const *columns, unsigned char *destination) {
    for (_dd_column *const *c = columns; c && *c; ++c) {
        const _dd_column *column = *c;
        if (column->type == DD_COMBINED) {
            if (!(destination = nullify_key(column->children, destination))) return nullptr;
            continue;
        }
        KfxKeyValue kind = kfx_key_value(column->type);
        if (kind == KfxKeyValue::Other) {
            refuse_blob(column, "nullify_key", column->type);
            return nullptr;
        }
        // 0 and 0.0 are all zero bytes.
        std::memset(destination, kind == KfxKeyValue::Text ? ' ' : 0, column->size);
        destination += column->size;
    }
    return destination;
}

// Gives 1 only when every column is filled, so a key of 5 and 0 is not filled. An empty list gives
// 1.
extern "C" int dbc_chk_key_filled(_dd_column *const *columns, const unsigned char *key) {
    int filled = 1;
    for (_dd_column *const *c = columns; c && *c; ++c) {
        int r = column_filled(*c, &key);
        if (r < 0) return -1;
        filled = filled && r;
    }
    return filled;
}
