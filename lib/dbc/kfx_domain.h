// Domain checks of rows and columns before they go to a driver: range, legal and illegal
// characters, case, digits, display length and filled mandatory columns. A failure's
// one-line message names the column, the rule and the value.
#pragma once

struct _dd_column;
struct _dd_table;

// Check results (their texts: domaErrStr).
enum KfxDomainResult {
    DOMA_OK = 0,
    DOMA_FILL = 1,
    DOMA_RANG = 2,
    DOMA_ILCH = 3,
    DOMA_LECH = 4,
    DOMA_CONV_U = 5,
    DOMA_CONV_L = 6,
    DOMA_DIGV = 7,
    DOMA_PLEN = 8,
    DOMA_NOHI = 9,
    DOMA_MULA = 10,
};

// Delete- and update-counter markers of a column's references: 0 counted, -1 not.
struct kfx_ref_counts {
    int delete_counter;
    int update_counter;
};

extern "C" {

extern const char *const domaErrStr[];

// The user's domaincheck setting.
int kfx_dd_check_enabled(void);
// 1 valid (or checks off), 0 invalid with the message logged ("Check dd").
int kfx_dd_check(const _dd_table *table, const unsigned char *row);
// The value at the column's offset in a row of row_size bytes.
int kfx_dd_check_column(const _dd_column *column, const unsigned char *row);
// The full name of the first failing column, or null; checks whatever the setting, logs nothing.
const char *kfx_domain_check(const _dd_table *table, const unsigned char *row);
int kfx_dd_column_has_domain_constraints(const _dd_column *column);
int check_column_in_rowbuf(const _dd_column *column, const unsigned char *row);
int check_child_columns(_dd_column *const *children, const unsigned char *row);
int check_one_value(const _dd_column *column, const unsigned char *value);
int kfx_dd_check_integer(const _dd_column *column, long value);
int kfx_dd_check_real(const _dd_column *column, double value);
int kfx_dd_check_str(const _dd_column *column, const unsigned char *value);
int kfx_dd_check_mbstr(const _dd_column *column, const unsigned char *value);
int kfx_dd_check_date(const _dd_column *column, long value);
int kfx_dd_check_time(const _dd_column *column, long value);
int kfx_dd_check_raw(const _dd_column *column, const unsigned char *value);
void init_ref_counts(kfx_ref_counts *record, const _dd_column *column);

// The message of the last check (500 bytes at most).
void setMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));
void appendMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));
void resetMessage(void);
const char *getMessage(void);

}  // extern "C"
