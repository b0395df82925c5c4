// Questions to the data dictionary and row work with its help: columns by name, keys packed
// out of and into rows and compared, column lists, defaults, enumerations and references.
#pragma once

#include <cstdint>

#include "qpd/dd_records.h"

// Entries of a column list built in a work area.
constexpr int DD_LIST_MAX = 1024;

extern "C" {

// Names and lookups. Static-buffer results are overwritten by the next call of the same function.
// The column of a full name, loading its table; null for a bad name or a missing table/column
// (kfx_errno as ddtable left it).
_dd_column *ddcolumn(const char *full_name);
// 1 when the name is "ppmmm999." + a column part of 2 to 8 characters; else 0.
int check_syntax_column_name(const char *full_name);
// Binary search by column part; null when absent.
_dd_column *ddcolumn_by_ddtable(const _dd_table *table, const char *column_part);
_dd_table *ddtable_from_columnname(const char *full_name);
// The first 8 characters into buffer (9 bytes) or a static buffer when null.
char *ddtablename_from_column(const _dd_column *column, char *buffer);
char *ddtablename_from_columnname(const char *full_name, char *buffer);
struct dd_domain_list *dddomain_list_from_domain(const dd_domain *domain);
// Package and name into buffer (15 bytes) or a static buffer; "" when in no loaded list.
char *dddomainname_from_domain(const dd_domain *domain, char *buffer);
void extract_dom_attributes(const dd_domain *domain, char **lechar, char **ilchar, char **oformat, char **iformat,
                            char **dom_err);
// 1 for the raw columns stored under a string type (domain checks leave them alone).
int dd_is_disguised_raw_column(const _dd_column *column);

// Indexes and keys. Packing walks combined columns in place of themselves.
dd_key *key_desc(const _dd_table *table, int nr);
_dd_column **search_key_parts(const _dd_table *table, int nr);
int is_key_part(_dd_column *const *parts, const _dd_column *column);
int kfx_max_key_size_of_table(const _dd_table *table);
int _kfx_key_size(_dd_column *const *parts);
// Return the end of the packed bytes written / used.
unsigned char *kfx_extract_key(unsigned char *destination, const unsigned char *row, const dd_key *key);
unsigned char *kfx_extract_cols(unsigned char *destination, const unsigned char *row, _dd_column *const *columns);
unsigned char *kfx_extract_n_cols(unsigned char *destination, const unsigned char *row, _dd_column *const *columns,
                                  int n);
const unsigned char *kfx_fill_key(unsigned char *row, const unsigned char *packed, const dd_key *key);
const unsigned char *kfx_fill_cols(unsigned char *row, const unsigned char *packed, _dd_column *const *columns);
// Returns the row.
unsigned char *kfx_fill_n_cols(unsigned char *row, const unsigned char *packed, _dd_column **columns, int n);
// 0 equal, negative / positive as a orders before / after b.
int kfx_compare_cols(const unsigned char *a, const unsigned char *b, _dd_column *const *columns);
int kfx_compare_key(const unsigned char *a, const unsigned char *b, const dd_key *key);
int compare_column(const unsigned char *row_a, const unsigned char *row_b, const _dd_column *column);
int kfx_compare_key_in_row(const unsigned char *row_a, const unsigned char *row_b, const dd_key *key);

// Column lists: into buffer (DD_LIST_MAX + 1 entries) or, when it is null, a new block the
// caller frees with mal_free (null when that allocation fails).
_dd_column **list_all_columns(_dd_column **buffer, _dd_column *const *columns);
_dd_column **list_column_columns(_dd_column *column, _dd_column **buffer);
_dd_column **list_index_columns(const _dd_table *table, int nr, _dd_column **buffer);
_dd_column **sort_columns_by_offset(const _dd_table *table, _dd_column **buffer);
int get_nr_columns(_dd_column *const *columns);

// Bytes one value of a numeric column type takes (1, 2, 4 or 8); 0 for other types.
int dd_value_width(int type);

// Defaults. fill_default writes size bytes at the column's offset; defa_domain writes text
// into buffer (at least size + 64 bytes).
void fill_default(const _dd_column *column, unsigned char *row, const char *text);
void defa_domain(const _dd_table *table, const _dd_column *column, char *buffer);

// Enumerations and sets.
dd_enum_lang *get_enum_def(const dd_domain *domain, int language);
int32_t enum_keyw_const(const dd_domain *domain, const char *keyword);
dd_domain *dddomain_from_enum_keyw(const char *text, int32_t *value);
// 1 and the text (buffer of 4096 bytes, or static), or 0.
int get_enum_descr(const dd_domain *domain, int32_t value, int language, char *buffer);
int32_t get_enum_const(const dd_domain *domain, const char *text, const char *allowed);
void get_enum_minmax(const dd_domain *domain, int32_t *minimum, int32_t *maximum);

// References.
dd_ref_node *ddfrom_ref(const dd_refc_entry *entry);
dd_ref_node **ddto_ref_list(const char *full_name, int *count);
// Steps of the route from from_table to target's table (route[0] the last step), or -1.
int ref_route(const _dd_table *from_table, const _dd_column *target, _dd_column **path, dd_ref_node **route, int unique,
              int max_steps);

// A column by table and column part, for role conditions: its flags, -1 for an unknown
// table, -2 for an unknown column.
int dd_column_flags(const char *table, const char *column);
// The column's value in row as the expression language takes it (integers, reals, text,
// the current data language's part of a multi-language text; the text is valid until the
// next call): 0, -1 for an unknown or combined column, -2 for raw and BLOB columns. A
// table condition's column (field_argument 0) reads one-byte columns unsigned and text
// without trailing blanks; the value a field condition tests (field_argument 1) reads
// one-byte columns signed and text with its trailing blanks.
int dd_column_value(const char *table, const char *column, const void *row, int field_argument, struct yy_value *value);

// Reference mode string (up to five characters) to mode word.
uint16_t dd_ref_mode_word(const char *mode);

}  // extern "C"
