// Argument vectors: counting and splitting a text, and the vectors that hold the result.
#include "al_1/arglist.h"

#include <cstring>

#include "al_1/mal.h"

namespace {

// Splits a text into arguments with one scanner, enumerateArgs, which runs twice: first without a
// vector, to count arguments and measure the text, then with one, to write NUL bytes and store
// pointers. The make functions put vector and copy into one allocated block, while the fill and
// modify functions use the caller's memory. Both passes need the same text, sets and flags, or the
// count checked first would not match the pointers stored later.
bool in_set(const char *set, char c) { return c && set && strchr(set, c); }

}  // namespace

extern "C" int enumerateArgs(char *text, const char *separators, const char *blanks, int flags, char **vector,
                             int *length) {
    int count = 0;
    bool in_arg = false;
    bool after_arg = false;  // an argument ended at a blank: the next plain separator still closes it
    char quote = 0;
    const char *p = text;
    auto add = [&](char *start) {
        if (vector) vector[count] = start;
        ++count;
    };
    auto end_here = [&](char *at) {
        if (vector) *at = 0;
    };
    for (; *p; ++p) {
        char c = *p;
        char *here = text + (p - text);
        if (quote) {
            // A quote closes only before a separator or the end of the text, so 'it's' stays one
            // argument. The quote characters remain part of it.
            if (c == quote && (!p[1] || in_set(separators, p[1]))) quote = 0;
            continue;
        }
        if (in_set(separators, c)) {
            bool blank = in_set(blanks, c);
            if (in_arg) {
                end_here(here);
                in_arg = false;
                // With separators " ," and blanks " ", "a ,b" gives two arguments: the blank ends
                // a, and the comma then only clears this mark. "a,,b" gives three, the middle one
                // empty.
                after_arg = blank;
            } else if (!blank) {
                if (!after_arg && !(flags & ARGS_SKIP_EMPTY)) {
                    add(here);
                    // The empty argument points at its own separator, which becomes the NUL that
                    // ends it.
                    end_here(here);
                }
                after_arg = false;
            }
            continue;
        }
        // Reached for blanks that are not separators: they are dropped before an argument but kept
        // inside it.
        if (!in_arg && in_set(blanks, c)) continue;
        if (!in_arg) {
            add(here);
            in_arg = true;
            after_arg = false;
            if ((flags & ARGS_QUOTES) && (c == '\'' || c == '"')) quote = c;
        }
    }
    // The closing null takes one entry beyond the count, so the vector needs count + 1.
    if (vector) vector[count] = nullptr;
    if (length) *length = static_cast<int>(p - text);
    return count;
}

extern "C" char **make_arglist_ext(const char *text, const char *separators, const char *blanks, int flags,
                                   int *count) {
    if (!text) return nullptr;
    int length = 0;
    // Counting writes nothing, so the caller's constant text is only read.
    int n = enumerateArgs(const_cast<char *>(text), separators, blanks, flags, nullptr, &length);
    // Stored before the empty case returns, so the caller sees 0 there; a null text leaves *count
    // untouched.
    if (count) *count = n;
    if (n == 0) return nullptr;
    size_t pointers = sizeof(char *) * (static_cast<size_t>(n) + 1);
    // For "a,b" split at the comma with 8-byte pointers: 3 pointers take 24 bytes and the text 4,
    // so 28 in all. One mal_free releases both.
    size_t size = pointers + static_cast<size_t>(length) + 1;
    char **vector = static_cast<char **>(mal_allocater(static_cast<long>(size), MAL_DEFAULT | MAL_FREEABLE, 0));
    char *copy = reinterpret_cast<char *>(vector) + pointers;
    memcpy(copy, text, static_cast<size_t>(length) + 1);
    enumerateArgs(copy, separators, blanks, flags, vector, nullptr);
    return vector;
}

extern "C" char **make_arglist(const char *text, const char *separators, const char *blanks, int skip_empty) {
    return make_arglist_ext(text, separators, blanks, skip_empty ? ARGS_SKIP_EMPTY : 0, nullptr);
}

extern "C" char **split_string(const char *text) {
    return make_arglist_ext(text, " \t", " \t", ARGS_SKIP_EMPTY | ARGS_QUOTES, nullptr);
}

extern "C" void destroy_arglist(char **vector) {
    if (vector) mal_free(vector);
}

extern "C" char **fill_arglist_ext(char **vector, int max, char *buffer, int buffer_size, char *text,
                                   const char *separators, const char *blanks, int flags, int *count) {
    if (!vector || !text) return nullptr;
    int length = 0;
    int n = enumerateArgs(text, separators, blanks, flags, nullptr, &length);
    if (count) *count = n;
    // The null entry needs room too: max 3 takes at most 2 arguments. All refusals come before the
    // second pass, so vector, buffer and text are still unchanged then.
    if (n >= max) return nullptr;
    char *target = text;
    if (buffer) {
        if (length >= buffer_size) return nullptr;
        memcpy(buffer, text, static_cast<size_t>(length) + 1);
        target = buffer;
    }
    enumerateArgs(target, separators, blanks, flags, vector, nullptr);
    return vector;
}

extern "C" char **fill_arglist(char **vector, int max, char *buffer, int buffer_size, char *text,
                               const char *separators, const char *blanks, int skip_empty) {
    return fill_arglist_ext(vector, max, buffer, buffer_size, text, separators, blanks,
                            skip_empty ? ARGS_SKIP_EMPTY : 0, nullptr);
}

extern "C" char **modify_arglist_ext(char **vector, int max, char *text, const char *separators, const char *blanks,
                                     int flags, int *count) {
    // With no buffer the NUL bytes go into text itself, and the vector points into it.
    return fill_arglist_ext(vector, max, nullptr, 0, text, separators, blanks, flags, count);
}

extern "C" char **modify_arglist(char **vector, int max, char *text, const char *separators, const char *blanks,
                                 int skip_empty) {
    return modify_arglist_ext(vector, max, text, separators, blanks, skip_empty ? ARGS_SKIP_EMPTY : 0, nullptr);
}
