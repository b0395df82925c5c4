// Anchored patterns that are one literal with at most a "%" (or ".*") at either end: the
// literal is compared or searched for as bytes, and a hit counts only at a character start,
// so that a byte inside a four-byte character never matches on its own.
#include <cstring>

#include "yy_1/yy_internal.h"
#include "yy_1/yy_step_code.h"

namespace {

using namespace yy;
using uchar = unsigned char;

constexpr uchar ANY_RUN = STEP_ANY | STEP_STAR;
constexpr size_t LITERAL_MAX = 256;

struct Literal {
    bool leading_run = false, trailing_run = false;
    size_t length = 0;
    uchar bytes[LITERAL_MAX];
};

// Fills lit from code of the shape ANCHOR [ANY*...] CHAR... [ANY*...] END_OF_TEXT SUCCESS;
// false for any other code or a literal longer than LITERAL_MAX.
bool read_literal(const uchar *code, Literal &lit) {
    if (*code++ != STEP_ANCHOR) return false;
    for (; *code == ANY_RUN; ++code) lit.leading_run = true;
    while (*code == STEP_CHAR) {
        size_t n = code[1] == UXS_LEAD ? 4 : 1;
        if (lit.length + n > LITERAL_MAX) return false;
        for (size_t k = 1; k <= n; ++k) lit.bytes[lit.length++] = code[k];
        code += 1 + n;
    }
    for (; *code == ANY_RUN; ++code) lit.trailing_run = true;
    return lit.length > 0 && code[0] == STEP_END_OF_TEXT && code[1] == STEP_SUCCESS;
}

// The first character start at or after `at`, walking from `from`, a character start before it.
const uchar *start_from(const uchar *from, const uchar *at) {
    while (from < at) {
        const auto *lead = static_cast<const uchar *>(memchr(from, UXS_LEAD, static_cast<size_t>(at - from)));
        if (lead == nullptr) return at;
        from = lead + uxs_char_length(lead);
    }
    return from;
}

// Whether the literal occurs at a character start of text[0, n), n >= the literal's length.
// Texts are short: the first byte is skipped to with memchr, the rest compared.
bool contains(const uchar *text, size_t n, const Literal &lit, long &hits) {
    const uchar *known = text, *last = text + (n - lit.length);
    for (const uchar *from = text; from <= last;) {
        const auto *hit = static_cast<const uchar *>(memchr(from, lit.bytes[0], static_cast<size_t>(last - from) + 1));
        if (hit == nullptr) return false;
        ++hits;
        if (memcmp(hit + 1, lit.bytes + 1, lit.length - 1) == 0) {
            known = start_from(known, hit);
            if (known == hit) return true;
        }
        from = hit + 1;
    }
    return false;
}

}  // namespace

int yy::literal_step(const uchar *text, size_t n, const yy_step_code *code, long *steps) {
    Literal lit;
    if (!read_literal(code, lit)) return -1;
    *steps = 1;
    bool matched;
    if (n < lit.length) {
        matched = false;
    } else if (!lit.leading_run) {
        matched = (lit.trailing_run || n == lit.length) && memcmp(text, lit.bytes, lit.length) == 0;
    } else if (!lit.trailing_run) {
        const uchar *at = text + (n - lit.length);
        matched = memcmp(at, lit.bytes, lit.length) == 0 && start_from(text, at) == at;
    } else {
        matched = contains(text, n, lit, *steps);
    }
    if (matched) {
        loc1 = reinterpret_cast<const char *>(text);
        loc2 = reinterpret_cast<const char *>(text + n);
    }
    return matched ? 1 : 0;
}
