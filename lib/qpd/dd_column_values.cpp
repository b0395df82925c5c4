// A column of a table by names, for the role conditions: its flags, and its value in a row
// in the form the expression language takes.
#include <cstring>
#include <string>

#include "al_1/data_langs.h"
#include "qpd/dd_access.h"
#include "qpd/dd_load.h"
#include "qpd/dd_row_values.h"

namespace {

constexpr int kUnknown = -1;
constexpr int kNoValue = -2;

const _dd_column *named_column(const char *table, const char *column) {
    _dd_table *t = table != nullptr ? ddtable(table) : nullptr;
    return t != nullptr && column != nullptr ? ddcolumn_by_ddtable(t, column) : nullptr;
}

}  // namespace

extern "C" int dd_column_flags(const char *table, const char *column) {
    if (table == nullptr || ddtable(table) == nullptr) return kUnknown;
    const _dd_column *c = named_column(table, column);
    return c != nullptr ? c->flags : kNoValue;
}

extern "C" int dd_column_value(const char *table, const char *column, const void *row_bytes, int field_argument,
                               yy_value *value) {
    const _dd_column *c = named_column(table, column);
    if (c == nullptr || c->type == DD_COMBINED || row_bytes == nullptr) return kUnknown;
    if (c->type == DD_RAW || c->type == DD_BLOB) return kNoValue;
    const unsigned char *at = static_cast<const unsigned char *>(row_bytes) + c->offset;
    *value = yy_value{};
    switch (c->type) {
        case DD_BYTE:
        case DD_ENUM:
            value->kind = YY_INTEGER;
            value->ival = field_argument ? static_cast<signed char>(at[0]) : at[0];
            return 0;
        case DD_INT16:
            value->kind = YY_INTEGER;
            value->ival = dd_get16(at);
            return 0;
        case DD_FLOAT: {
            float f;
            memcpy(&f, at, sizeof f);
            value->kind = YY_REAL;
            value->dval = f;
            return 0;
        }
        case DD_DOUBLE:
            value->kind = YY_REAL;
            memcpy(&value->dval, at, sizeof value->dval);
            return 0;
        case DD_STRING:
        case DD_MBSTRING: {
            // Valid until the next call: the evaluation takes it at once.
            static std::string text;
            int element = c->dept > 1 ? c->size / c->dept : c->size;
            if (c->flags & DDC_MULA) {
                int language = get_current_data_lang_ix();
                if (language < 0 || language >= c->dept) language = 0;
                at += language * element;
                --element;
            }
            text.assign(reinterpret_cast<const char *>(at), element > 0 ? static_cast<size_t>(element) : 0);
            text.resize(strnlen(text.c_str(), text.size()));
            // A table condition compares column values without their padding; a field
            // condition tests the field as it is stored.
            if (!field_argument)
                while (!text.empty() && text.back() == ' ') text.pop_back();
            value->kind = YY_TEXT;
            value->text = text.data();
            return 0;
        }
        default:
            value->kind = YY_INTEGER;
            value->ival = dd_get32(at);
            return 0;
    }
}
