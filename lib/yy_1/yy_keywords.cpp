// The keyword table of the expression language, sorted by name for binary search.
#include <cstring>

#include "yy_1/yy_internal.h"

namespace {

// Maps a lower-case word to its token code by binary search with strcmp. The names must stay in
// strcmp order, shorter words before their extensions as in "log" and "log10", or the search can
// miss a word that is there.
struct Keyword {
    const char *name;
    int code;
};

constexpr Keyword keywords[] = {
    {"abs", 268},  {"acos", 269}, {"and", 270},  {"asc", 271},  {"asin", 272}, {"atan", 273},  {"chr", 274},
    {"cos", 275},  {"cosh", 276}, {"date", 277}, {"edit", 279}, {"exp", 280},  {"false", 264}, {"fmax", 310},
    {"fmin", 309}, {"in", 281},   {"int", 282},  {"len", 283},  {"log", 284},  {"log10", 285}, {"max", 286},
    {"min", 287},  {"not", 288},  {"or", 289},   {"pi", 290},   {"pos", 291},  {"pow", 292},   {"round", 293},
    {"rpos", 294}, {"sin", 300},  {"sinh", 301}, {"sqrt", 302}, {"str", 295},  {"strip", 296}, {"tan", 297},
    {"tanh", 298}, {"time", 299}, {"true", 263}, {"utc", 278},  {"val", 267},
};
// Adding or removing a keyword means changing this count too.
static_assert(sizeof keywords / sizeof keywords[0] == 40);

}  // namespace

int yy::look_keyw(const char *word) {
    int low = 0;
    int high = static_cast<int>(sizeof keywords / sizeof keywords[0]) - 1;
    while (low <= high) {
        // For "and" the probes are "log10", "date", "asin", "acos" and then "and" itself.
        int mid = (low + high) / 2;
        int c = strcmp(word, keywords[mid].name);
        if (c == 0) return keywords[mid].code;
        if (c < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return 0;
}
