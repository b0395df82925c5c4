// Multi-language value buffers: one text slot per data language, each followed by a status
// byte (0x40 always set, low six bits the language whose text it holds, 63 "und", 0x80 needs
// to be checked). Checking, merging an edited language, and re-laying elements.
#pragma once

constexpr int MLV_STATUS_VALID = 0x40;
constexpr int MLV_STATUS_CHECK = 0x80;
constexpr int MLV_LANG_MASK = 0x3F;
constexpr int MLV_LANG_UND = 63;

extern "C" {

// Status codes 0 to 9 (mlvbuf_status_description); len is the text length of one slot.
int mlvbuf_has_error(const char *buf, int len);
int mlvbuf_has_error_for_db(const char *buf, int len);
int mlvbuf_has_error_ex(const char *buf, int len, int database_check);
const char *mlvbuf_status_description(int status);

// Merges the edited language of edited into stored; the result goes to the first, the
// second or the given output buffer.
void mlvbuf_merge_to_first(char *stored, const char *edited, int language, int len);
void mlvbuf_merge_to_second(const char *stored, char *edited, int language, int len);
void mlvbuf_merge_to_buffer(const char *stored, const char *edited, char *out, int language, int len);

// Re-lays n equal elements (with a status byte at the end of each when is_mlv) into larger
// elements, texts blank-padded. Returns out, or null (errno EINVAL) for elements that would
// shrink or an element count below 1.
char *ml_expand_array_or_MLV(char *out, int out_len, const char *in, int in_len, int n, int is_mlv);

// The language indicator of a status byte; setting one returns the old indicator.
int mlvbuf_get_lang_ind(const char *status);
int mlvbuf_set_lang_ind(char *status, int language);
int mlvbuf_get_lang_ind_or_else(const char *status, int otherwise);

}  // extern "C"

namespace mlv {

// The same operations for an explicit number of languages.
int check(const char *buf, int len, int languages, bool database_check);
void merge(const char *stored, const char *edited, char *out, int language, int len, int languages);

}  // namespace mlv
