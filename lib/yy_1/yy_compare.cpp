// Comparison of two compiled expressions token by token.
#include <cstring>

#include "yy_1/yy_internal.h"

namespace {

// The caller must have found the two codes equal first, because a.code alone picks the union
// member read from both tokens.
bool same_value(const yy_expr_token &a, const yy_expr_token &b) {
    switch (a.code) {
        case YY_T_TEXT:
        case YY_T_IDENT:
            return strcmp(a.value.p, b.value.p) == 0;
        case YY_T_REGEXP: {
            // Step code holds NUL bytes (class bitmaps): compare it whole.
            auto *x = reinterpret_cast<const yy_step_code *>(a.value.p);
            auto *y = reinterpret_cast<const yy_step_code *>(b.value.p);
            // Comparing lengths first keeps memcmp from reading past the shorter pattern.
            size_t n = yy::step_code_length(x);
            return n == yy::step_code_length(y) && memcmp(x, y, n) == 0;
        }
        case YY_T_REAL:
            return a.value.d == b.value.d;
        default:
            return a.value.i == b.value.i;
    }
}

}  // namespace

extern "C" int yy_expr_compare(const yy_expr_code *first, const yy_expr_code *second) {
    // The constants are the pointer values 1 and 2, not addresses, so they are settled by pointer
    // equality before anything is dereferenced.
    auto special = [](const yy_expr_code *c) { return c == nullptr || c == YY_EXPR_ZERO || c == YY_EXPR_ONE; };
    if (special(first) || special(second)) return first == second ? 0 : 1;
    for (;; ++first, ++second) {
        if (first->code != second->code || !same_value(*first, *second)) return 1;
        // Equal codes mean both blocks end here, before their string areas.
        if (first->code == YY_T_END) return 0;
    }
}
