// Data languages of the installation (lib/data_langs) with the current one, and the
// date-and-currency formats per company (lib/datecurr).
#pragma once

// Index of the undefined language "und  ".
constexpr int DATA_LANG_UND_INDEX = 63;
// Slots of the date-and-currency tags in user_info.datecur.
enum DateCurrSlot { DATECURR_A = 1, DATECURR_C = 3, DATECURR_D = 5, DATECURR_T = 7, DATECURR_U = 9 };
// Size the output of a format lookup needs.
constexpr int DATECURR_FIELD_MAX = 256;

extern "C" {

// 0, or -1 when the file is invalid (logged; the table then holds no languages).
int read_data_langs(void);
int read_data_langs_from_buffer(const char *text);
// 1 when a data-language file with a base language was read.
int data_langs_configured(void);
int get_no_data_langs(void);
int get_no_data_langs_with_hidden(void);
int get_next_data_lang(int *index, char **code, char *status);
int get_current_data_lang_ix(void);
const char *get_current_data_lang(void);
const char *get_base_data_lang(void);
const char *get_data_lang(int index);
int get_data_lang_ix(const char *code);
int set_current_data_lang(const char *code);
void set_current_data_lang_ix(int index);
int set_data_lang_migration(int index, const char *code);
const char *get_data_lang_migration(int index);
// Writes the normalised form of code (5 characters and a terminator) into out.
void normalise_data_lang(const char *code, char *out);

void read_datecurr_info(void);
void clear_datecurr_info(void);
int get_format_entry(int slot, int entry, const char *key, char *out);
int get_default_currency_code(char *out, int company);
int get_default_date_code(char *out, int company);
int get_default_time_code(char *out, int company);
int get_default_utc_code(char *out, int company);
int get_currency_format(const char *code, int entry, char *out, char *out2, int company);
int get_date_format(const char *code, int entry, char *out, char *out2, int company);
int get_time_format(const char *code, int entry, char *out, char *out2, int company);
int get_utc_format(const char *code, int entry, char *out, char *out2, int company);

}  // extern "C"
