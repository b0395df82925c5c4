// The smallest and largest value a domain's range expression allows: the hull of the
// constant ranges of "$$ in [a, b] [c, d] ...", clipped to the caller's bounds and digits.
#include <cmath>

#include "yy_1/yy_internal.h"

namespace {

// Reads the ranges after "$$ in" as constants of token kind `constant`; true when they are
// well formed up to the end token and their clipped hull is not empty.
template <typename T>
bool range_hull(const yy_expr_code *code, int constant, T *low, T *high) {
    if (code == nullptr || code == YY_EXPR_ZERO || code == YY_EXPR_ONE) return false;
    if (code[0].code != YY_T_DOLLAR || code[1].code != YY_T_IN) return false;
    auto value = [&](const yy_expr_token &t) -> T {
        if constexpr (std::is_same_v<T, int>)
            return t.value.i;
        else
            return t.value.d;
    };
    bool any = false;
    T from = 0, to = 0;
    const yy_expr_token *t = code + 2;
    while (t->code == YY_T_LBRACKET) {
        if (t[1].code != constant || t[2].code != YY_T_COMMA || t[3].code != constant || t[4].code != YY_T_RBRACKET)
            return false;
        T a = std::max(value(t[1]), *low), b = std::min(value(t[3]), *high);
        t += 5;
        if (a > b) continue;
        if (!any || a < from) from = a;
        if (!any || b > to) to = b;
        any = true;
    }
    if (t->code != YY_T_END || !any) return false;
    *low = from;
    *high = to;
    return true;
}

}  // namespace

extern "C" int yy_get_l_extreme(const yy_expr_code *code, int want_minimum, int low, int high, int digits) {
    range_hull(code, YY_T_INTEGER, &low, &high);
    if (digits >= 1 && digits <= 9) {
        int limit = 1;
        for (int k = 0; k < digits; ++k) limit *= 10;
        limit -= 1;
        low = std::max(low, -limit);
        high = std::min(high, limit);
    }
    return want_minimum ? low : high;
}

extern "C" double yy_get_d_extreme(const yy_expr_code *code, int want_minimum, double low, double high, int digits,
                                   int decimals) {
    range_hull(code, YY_T_REAL, &low, &high);
    if (digits != 0 || decimals != 0) {
        double limit = std::pow(10.0, digits) - std::pow(10.0, -decimals);
        low = std::max(low, -limit);
        high = std::min(high, limit);
    }
    return want_minimum ? low : high;
}
