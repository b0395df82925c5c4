// Splitting a text into an argument vector: the pointers, a null, then the split copy.
#pragma once

// Splitting flags.
enum ArglistFlags : int {
    ARGS_SKIP_EMPTY = 1,  // a separator not preceded by an argument yields no empty argument
    ARGS_QUOTES = 2,      // '...' and "..." at the start of an argument keep separators inside
};

extern "C" {

// A new vector in one freeable block of the default group; null for a null text or when the
// text yields no argument. The count goes to *count when given.
char **make_arglist_ext(const char *text, const char *separators, const char *blanks, int flags, int *count);
char **make_arglist(const char *text, const char *separators, const char *blanks, int skip_empty);
// split_string: blanks and tabs separate, quotes honoured, empty arguments skipped.
char **split_string(const char *text);
void destroy_arglist(char **vector);

// Splits into the caller's vector of `max` pointers: into a copy in `buffer` (of `buffer_size`
// bytes) or, without a buffer, in place. Null when the count would reach max or the text does
// not fit the buffer.
char **fill_arglist_ext(char **vector, int max, char *buffer, int buffer_size, char *text, const char *separators,
                        const char *blanks, int flags, int *count);
char **fill_arglist(char **vector, int max, char *buffer, int buffer_size, char *text, const char *separators,
                    const char *blanks, int skip_empty);
char **modify_arglist_ext(char **vector, int max, char *text, const char *separators, const char *blanks, int flags,
                          int *count);
char **modify_arglist(char **vector, int max, char *text, const char *separators, const char *blanks, int skip_empty);

// The splitter: with a null vector it only counts (and measures the text in *length);
// otherwise it ends the arguments in `text` with NUL bytes and fills the vector.
int enumerateArgs(char *text, const char *separators, const char *blanks, int flags, char **vector, int *length);

}  // extern "C"
