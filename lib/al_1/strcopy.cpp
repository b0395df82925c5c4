// Bounded copying and trimming of texts.
#include "al_1/strcopy.h"

#include <cstring>

namespace {

char *strip_trailing(char *text, const char *set) {
    if (!text) return text;
    size_t n = strlen(text);
    while (n > 0 && strchr(set, text[n - 1])) --n;
    // A text made up wholly of characters from set reaches n = 0 and becomes empty.
    text[n] = 0;
    return text;
}

}  // namespace

extern "C" char *ncopystr(char *out, const char *text, int n, int terminate) {
    int i = 0;
    for (; i < n; ++i) {
        out[i] = text[i];
        // For "ab" with n = 5 the NUL is copied at i = 2: the result is out + 3 with terminate,
        // out + 2 without, ready for appending.
        if (!text[i]) return terminate ? out + i + 1 : out + i;
    }
    if (!terminate) return out + i;
    out[i] = 0;
    return out + i + 1;
}

extern "C" char *strip(char *text) { return strip_trailing(text, " "); }

extern "C" char *strip_whitespace(char *text) { return strip_trailing(text, " \t\n\v\f\r"); }
