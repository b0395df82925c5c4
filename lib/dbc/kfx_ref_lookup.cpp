// Lookups of child rows by a parent's key as statements of the SQL engine: a test for one
// referencing row, or the referencing rows fetched for update and deleted or given the new
// key one by one. The state of a lookup is saved around it, so lookups nest through cascades.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/mal.h"
#include "al_1/mlvbuf.h"
#include "dbc/dbc_sql.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_dlock.h"
#include "dbc/kfx_ref_work.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table.h"
#include "qpd/qpd.h"

namespace {

constexpr size_t kTextMax = 4096;
// Length of the table name and the separator in front of the column name; crt_var cuts this much
// off.
constexpr int kTablePrefix = DD_TABLE_NAME_LEN + 1;

struct LookupState {
    kfx_internal_cursor *cursor = nullptr;
    unsigned char *row = nullptr;
};

// The engine's callbacks get no pointer of ours, so crt_var and put_var find the child cursor and
// the row to fill here. refer_func sets it for a lookup and puts the previous state back.
LookupState g_lookup;

const _dd_table *table_of(const kfx_internal_cursor *cursor) { return cursor->entry->info->table; }

// Appends to a text of at most kTextMax characters; false when it would not fit.
bool append(std::string &text, const char *format, ...) __attribute__((format(printf, 2, 3)));
bool append(std::string &text, const char *format, ...) {
    char piece[kTextMax];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    // vsnprintf returns the full length even when it had to cut the piece, so a cut piece is
    // refused as well. The longest text accepted is 4095 characters.
    if (n < 0 || text.size() + static_cast<size_t>(n) >= kTextMax) return false;
    text.append(piece, static_cast<size_t>(n));
    return true;
}

// The statement's text, or empty when it does not fit.
std::string lookup_text(const _dd_table *child, _dd_column *const *columns, int kind) {
    std::string text;
    bool fits;
    if (kind == KFX_REF_LOOKUP) {
        // A lookup only asks whether a row exists, so one column is enough to select. A child
        // without index 1 gives an empty text, which refer_func answers with 215.
        dd_key *primary = key_desc(child, 1);
        if (!primary || !primary->parts[0]) return {};
        fits = append(text, "SELECT %s", primary->parts[0]->name);
    } else {
        fits = append(text, "SELECT FOR UPDATE %s.*", child->name);
    }
    fits = fits && append(text, " FROM %s ", child->name) && append(text, " WHERE ");
    // n counts the columns and then sets the number of placeholders, so both sides match. Columns
    // c1 and c2 give "{ c1 ,c2 } = { :1 ,:2 }". The list must hold at least one column, because :1
    // is written in any case.
    long n = 0;
    for (_dd_column *const *c = columns; fits && *c; ++c, ++n)
        fits = append(text, n == 0 ? "{ %s" : " ,%s", (*c)->name);
    fits = fits && append(text, " }") && append(text, " = {") && append(text, " :1");
    for (long j = 2; fits && j <= n; ++j) fits = append(text, " ,:%ld", j);
    fits = fits && append(text, " }");
    if (kind == KFX_REF_LOOKUP) fits = fits && append(text, " AS SET WITH 1 ROWS ");
    return fits ? text : std::string();
}

// The first byte is the highest. Two bytes are sign-extended, so 0xFF 0xFE gives -2; other sizes
// below four are not.
int32_t be_value(const unsigned char *at, int size) {
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) v = v << 8 | at[i];
    if (size == 2) return static_cast<int16_t>(v);
    return static_cast<int32_t>(v);
}

// Aligns the four-byte value at its end. A two-byte element takes the last two bytes, so 0, 0, 1,
// 2 is stored as 1, 2. An eight-byte element gets the value in its last four bytes and keeps the
// first four as they were.
void copy_element(unsigned char *to, int to_size, const unsigned char *value) {
    if (to_size >= 4)
        std::memcpy(to + to_size - 4, value, 4);
    else
        std::memcpy(to, value + 4 - to_size, static_cast<size_t>(to_size));
}

// Copies the new key into the row, column by column.
void put_new_key(unsigned char *row, const unsigned char *key, _dd_column *const *columns) {
    // The new key was packed with the parent's columns but is stepped through with the child's
    // sizes, so matching columns must have equal sizes.
    for (_dd_column *const *c = columns; *c; ++c) {
        std::memcpy(row + (*c)->offset, key, (*c)->size);
        key += (*c)->size;
    }
}

bool end_of_rows() { return kfx_errno == 110 || kfx_errno == 111; }

// Here a fetched row is the failure: it means a child still refers to the parent, and 605 tells
// cascade_operation so. No row is the good result.
int fetch_row_chk_refer(QPCStatement *statement) {
    if (dbc_sql.fetch(statement) == 0) {
        kfx_errno = 605;
        return -1;
    }
    // A fetch that fails with kfx_errno 0 also counts as no row, whereas fetch_rows_change takes
    // it as an error.
    if (!end_of_rows() && kfx_errno != 0) return -1;
    kfx_errno = 0;
    return 0;
}

// Kinds 2 and 3: each fetched row becomes the child cursor's delayed-lock row and is deleted
// or given the new key. The number of rows changed, or -1.
long fetch_rows_change(QPCStatement *statement, kfx_internal_cursor *child, const unsigned char *new_key,
                       _dd_column *const *columns, int kind, uint32_t flags) {
    const _dd_table *table = table_of(child);
    long rows = 0;
    while (dbc_sql.fetch(statement) == 0) {
        // put_var has filled this buffer during the fetch. It is read from g_lookup on each pass,
        // which a cascade started by the previous row has restored before returning.
        unsigned char *row = g_lookup.row;
        // The row is registered while it still has its old key, and its id is put into the row
        // before the write. The new key may only go in after this.
        int id = put_dlock_row(child, row, DLOCK_LOCKED);
        if (id < 0) return -1;
        put_dlock_in_row(table, row, static_cast<uint32_t>(id));
        if (kind == KFX_REF_UPDATE) put_new_key(row, new_key, columns);
        // The write works on the child cursor's own row area, not on the fetch buffer, so the
        // finished row is copied over before each write.
        std::memcpy(kfx_ref_row_area(child), row, table->row_size);
        int code = kind == KFX_REF_DELETE ? KFX_DB_DELETE_51 : KFX_DB_UPDATE_51;
        // A failure stops at once with -1; the rows handled earlier in the loop are not restored
        // here.
        if (kfx_exec_row_internal(child, code, flags) != 0) return -1;
        ++rows;
    }
    if (!end_of_rows()) return -1;
    kfx_errno = 0;
    return rows;
}

long fetch_rows_delete(QPCStatement *statement, kfx_internal_cursor *child, uint32_t flags) {
    // The null key and columns are never read, since only the update kind calls put_new_key.
    return fetch_rows_change(statement, child, nullptr, nullptr, KFX_REF_DELETE, flags);
}

long fetch_rows_update(QPCStatement *statement, kfx_internal_cursor *child, const unsigned char *new_key,
                       _dd_column *const *columns, uint32_t flags) {
    return fetch_rows_change(statement, child, new_key, columns, KFX_REF_UPDATE, flags);
}

}  // namespace

extern "C" {

int bind_variabele(QPCStatement *statement, long number, const unsigned char *key, long offset,
                   const _dd_column *column) {
    char name[24];
    // The bare number is the name of the placeholder: 2 binds to the :2 that lookup_text wrote.
    std::snprintf(name, sizeof name, "%ld", number);
    const unsigned char *at = key + offset;
    switch (kfx_key_value(column->type)) {
        case KfxKeyValue::Integer: {
            // One-byte columns are unsigned, two-byte ones signed, the rest four bytes.
            int value = column->size == 1 ? at[0] : be_value(at, column->size == 2 ? 2 : 4);
            return dbc_sql.wh_bind(statement, name, SQL_BIND_INTEGER, sizeof value, &value);
        }
        case KfxKeyValue::Single: {
            float single;
            std::memcpy(&single, at, sizeof single);
            // Bound as a double, so the four-byte value is widened first to match the size passed
            // along.
            double value = single;
            return dbc_sql.wh_bind(statement, name, SQL_BIND_DOUBLE, sizeof value, &value);
        }
        case KfxKeyValue::Double: {
            double value;
            std::memcpy(&value, at, sizeof value);
            return dbc_sql.wh_bind(statement, name, SQL_BIND_DOUBLE, sizeof value, &value);
        }
        case KfxKeyValue::Text:
            // The whole column width is bound, trailing blanks included.
            return dbc_sql.wh_bind(statement, name, SQL_BIND_STRING, column->size, at);
        case KfxKeyValue::Raw:
            return dbc_sql.wh_bind(statement, name, SQL_BIND_RAW, column->size, at);
        default:
            std::fprintf(stderr, "Illegal kfx_type : %d\n", column->type);
            kfx_errno = 215;
            return -1;
    }
}

// For a column it returns the dictionary entry, which put_var receives back as its variable. The
// table part of the name is cut off because the lookup has just one child table; a name no longer
// than that part gives null.
void *crt_var(const char *name, unsigned char *kind, void **out, int, int) {
    if (*kind != 1) {
        if (out) *out = kind;
        return kind;  // a table of the select list: it comes back only with value type 0
    }
    if (!g_lookup.cursor || std::strlen(name) <= static_cast<size_t>(kTablePrefix)) return nullptr;
    return ddcolumn_by_ddtable(table_of(g_lookup.cursor), name + kTablePrefix);
}

void put_var(void *variable, const void *data, unsigned char type, unsigned size, int *) {
    // This test must come before the cast: the pointer crt_var returns for a table is no column,
    // and it comes back with type 0.
    if (type == 0 || !variable || !g_lookup.row) return;
    const auto *column = static_cast<const _dd_column *>(variable);
    unsigned char *to = g_lookup.row + column->offset;
    const auto *value = static_cast<const unsigned char *>(data);
    // A column without a depth counts as one element. With 12 bytes and a depth of 3 each element
    // has 4.
    int elements = column->dept > 0 ? column->dept : 1;
    int element = column->size / elements;
    switch (type) {
        case 6:
        case 14:
        case 15:
        case 17:
        case 18:
            if (elements > 1 || type == 17) {
                ml_expand_array_or_MLV(reinterpret_cast<char *>(to), column->size, static_cast<const char *>(data),
                                       static_cast<int>(size), elements, type == 17);
            } else {
                // A plain text is cut to the column or filled up with blanks: 3 characters in a
                // column of 5 are followed by 2 blanks.
                size_t n = size < column->size ? size : column->size;
                std::memcpy(to, value, n);
                std::memset(to + n, ' ', column->size - n);
            }
            return;
        case 3:
        case 7:
        case 8:
            if (column->type == DD_FLOAT || column->type == DD_DOUBLE) return;
            // Stops at the last value that lies wholly inside the data. A size of 10 fills
            // elements 0 and 1, as a third would need 12 bytes.
            for (int e = 0; e < elements && static_cast<unsigned>(4 * e + 4) <= size; ++e)
                copy_element(to + e * element, element, value + 4 * e);
            return;
        case 5:
            for (int e = 0; e < elements && static_cast<unsigned>(8 * e + 8) <= size; ++e) {
                double real;
                std::memcpy(&real, value + 8 * e, sizeof real);
                // The engine delivers doubles, so a float column needs the value narrowed; copying
                // eight bytes would run into the next element.
                if (column->type == DD_FLOAT) {
                    float single = static_cast<float>(real);
                    std::memcpy(to + e * element, &single, sizeof single);
                } else if (column->type == DD_DOUBLE) {
                    std::memcpy(to + e * element, &real, sizeof real);
                }
            }
            return;
        default:
            return;
    }
}

// Hands the engine's code back unchanged and ignores the text, in place of the error callback that
// was set before the lookup.
int err_func(int argument, const char *) { return argument; }

// Builds the statement, binds the old key and runs it for the given kind. Returns 0 or -1 with the
// reason in kfx_errno; 605 means a referencing row was found. It can be entered again from within
// its own fetch loop, when a changed child row has children itself.
int refer_func(kfx_internal_cursor *child, const unsigned char *old_key, const unsigned char *new_key,
               _dd_column *const *columns, int kind, uint32_t flags) {
    const _dd_table *table = table_of(child);
    std::string text = lookup_text(table, columns, kind);
    // Left before the callbacks and g_lookup are changed, so this return has nothing to restore.
    if (text.empty()) {
        LOG_MESG("refer_func", 0, "Query on %s does not fit in %u characters", table->name,
                 static_cast<unsigned>(kTextMax));
        kfx_errno = 215;
        return -1;
    }
    std::vector<unsigned char> row(table->row_size ? table->row_size : 1, 0);
    // The callbacks belong to the engine and not to a statement, so the previous ones are kept and
    // set back at the end. There is no return in between; a new one would leave callbacks pointing
    // at a row that no longer exists.
    SqlCallback saved_crt = dbc_sql.init_func(SQL_CALLBACK_CRT_EXTVAR, reinterpret_cast<SqlCallback>(crt_var));
    SqlCallback saved_put = dbc_sql.init_func(SQL_CALLBACK_PUT_EXTVAR, reinterpret_cast<SqlCallback>(put_var));
    SqlCallback saved_err = dbc_sql.init_func(SQL_CALLBACK_ERROR, reinterpret_cast<SqlCallback>(err_func));
    LookupState saved = g_lookup;
    g_lookup = {child, row.data()};
    int result = -1;
    long changed = 0;
    QPCStatement *statement = dbc_sql.parse(text.data(), child->entry->session->transaction->id, 0x401);
    if (!statement) {
        LOG_MESG("Sql_parse", 0, "Sql_parse failed; query: '%s'", text.c_str());
    } else {
        result = 0;
        // The offset follows the packed key by the child's column sizes: columns of 4 and 2 bytes
        // are bound as 1 at offset 0 and 2 at offset 4.
        long offset = 0, number = 1;
        for (_dd_column *const *c = columns; result == 0 && *c; ++c, ++number) {
            if (bind_variabele(statement, number, old_key, offset, *c) != 0) {
                LOG_MESG("Bind_variable", 0, "Binding of variable %ld failed", number);
                result = -1;
            }
            offset += (*c)->size;
        }
        if (result == 0 && dbc_sql.exec(statement, child->share->logical) != 0) result = -1;
        if (result == 0) {
            if (kind == KFX_REF_LOOKUP) {
                result = fetch_row_chk_refer(statement);
            } else {
                changed = kind == KFX_REF_DELETE ? fetch_rows_delete(statement, child, flags)
                                                 : fetch_rows_update(statement, child, new_key, columns, flags);
                result = changed < 0 ? -1 : 0;
            }
        }
        // Keeps the error of the fetch, such as the 605 that cascade_operation looks for, when the
        // close leaves kfx_errno at 0. An error set by the close takes precedence.
        int error = kfx_errno;
        dbc_sql.close(statement);
        if (kfx_errno == 0) kfx_errno = error;
    }
    dbc_sql.init_func(SQL_CALLBACK_CRT_EXTVAR, saved_crt);
    dbc_sql.init_func(SQL_CALLBACK_PUT_EXTVAR, saved_put);
    dbc_sql.init_func(SQL_CALLBACK_ERROR, saved_err);
    g_lookup = saved;
    // Reports 0 after a lookup or a failure, so a negative count never reaches the nullify
    // correction.
    kfx_ref_rows_changed(changed > 0 ? changed : 0);
    return result;
}

}  // extern "C"
