// Columns, tables and domains by name, and the names of records.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "qpd/dd_access.h"
#include "qpd/dd_internal.h"

namespace {

bool column_char(unsigned char c) { return isalnum(c) || c == '_' || c == '.'; }

}  // namespace

extern "C" int check_syntax_column_name(const char *name) {
    if (name == nullptr) return 0;
    // Looks at 18 bytes at most, so a longer or unterminated text is not read further; a result of
    // 18 means too long.
    size_t length = strnlen(name, DD_FULL_NAME_LEN + 1);
    // The shortest name is 8 table characters, the dot and two more: "abcde123.xy" passes,
    // "abcde123.x" does not.
    if (length < 11 || length > DD_FULL_NAME_LEN) return 0;
    for (int i = 0; i < 5; ++i)
        if (!isalpha(static_cast<unsigned char>(name[i]))) return 0;
    for (int i = 5; i < 8; ++i)
        if (!isdigit(static_cast<unsigned char>(name[i]))) return 0;
    if (name[8] != '.') return 0;
    unsigned char first = static_cast<unsigned char>(name[9]);
    if (!isalpha(first) && first != '_') return 0;
    for (size_t i = 10; i < length; ++i)
        if (!column_char(static_cast<unsigned char>(name[i]))) return 0;
    return 1;
}

// part is the name behind the dot, without the table. The binary search relies on the columns
// being sorted by that part.
extern "C" _dd_column *ddcolumn_by_ddtable(const _dd_table *table, const char *part) {
    if (table == nullptr || part == nullptr || table->columns == nullptr) return nullptr;
    return dd_search_by_part(table->columns, table->ncolumns, part, [](const _dd_column &c) { return c.name; });
}

// Looks at the first eight characters alone, so a bare table name works as well as a full column
// name. ddtable may load the table from its dump.
extern "C" _dd_table *ddtable_from_columnname(const char *name) {
    if (name == nullptr || strnlen(name, DD_TABLE_NAME_LEN) < DD_TABLE_NAME_LEN) return nullptr;
    char table[DD_TABLE_NAME_LEN + 1] = {};
    memcpy(table, name, DD_TABLE_NAME_LEN);
    return ddtable(table);
}

extern "C" _dd_column *ddcolumn(const char *name) {
    if (name == nullptr || strnlen(name, DD_TABLE_NAME_LEN + 1) <= DD_TABLE_NAME_LEN || name[DD_TABLE_NAME_LEN] != '.')
        return nullptr;
    // Done before the table is looked up, so a malformed name does not start a load.
    if (!check_syntax_column_name(name)) return nullptr;
    _dd_table *table = ddtable_from_columnname(name);
    return ddcolumn_by_ddtable(table, name + DD_TABLE_NAME_LEN + 1);
}

extern "C" char *ddtablename_from_columnname(const char *name, char *buffer) {
    // Without a buffer the result lives here until the next such call overwrites it, so two
    // results cannot be held at once. A caller's buffer needs 9 bytes.
    static char own[DD_TABLE_NAME_LEN + 1];
    char *out = buffer != nullptr ? buffer : own;
    out[0] = '\0';
    if (name != nullptr) snprintf(out, DD_TABLE_NAME_LEN + 1, "%.8s", name);
    return out;
}

extern "C" char *ddtablename_from_column(const _dd_column *column, char *buffer) {
    static char own[DD_TABLE_NAME_LEN + 1];
    char *out = buffer != nullptr ? buffer : own;
    out[0] = '\0';
    if (column != nullptr) snprintf(out, DD_TABLE_NAME_LEN + 1, "%.8s", column->name);
    return out;
}

extern "C" dd_domain_list *dddomain_list_from_domain(const dd_domain *domain) { return dd_list_of_domain(domain); }

extern "C" char *dddomainname_from_domain(const dd_domain *domain, char *buffer) {
    static char own[2 + DD_DOMAIN_NAME_LEN + 1];
    char *out = buffer != nullptr ? buffer : own;
    out[0] = '\0';
    if (domain != nullptr && dd_list_of_domain(domain) != nullptr)
        snprintf(out, sizeof own, "%.2s%.12s", domain->package, domain->name);
    return out;
}

extern "C" void extract_dom_attributes(const dd_domain *domain, char **lechar, char **ilchar, char **oformat,
                                       char **iformat, char **dom_err) {
    char *texts[5] = {};
    char *at = domain != nullptr ? domain->attrs : nullptr;
    // Each string starts one byte behind the NUL of the one before, so all five are walked even
    // when the caller wants only the last. The results point into the domain's own memory, or to
    // DD_info.empty when there are no attributes.
    for (char *&text : texts) {
        text = at != nullptr ? at : DD_info.empty;
        if (at != nullptr) at += strlen(at) + 1;
    }
    if (lechar) *lechar = texts[0];
    if (ilchar) *ilchar = texts[1];
    if (oformat) *oformat = texts[2];
    if (iformat) *iformat = texts[3];
    if (dom_err) *dom_err = texts[4];
}
