// A direct evaluation of the range checks domains use most, "$$ in [a, b] ..." and flat
// chains such as "$$ >= 1 and $$ <= 5", with numeric $$ and constant bounds; it gives the
// parser's result without running the parser. Anything else is left to the parser.
#include "al_1/numbers.h"
#include "yy_1/yy_internal.h"

namespace {

using namespace yy;

constexpr double TOLERANCE = 9e-7;

// A numeric constant, optionally negated; advances t past it.
bool constant(const yy_expr_token *&t, yy_value *v) {
    bool negative = t->code == YY_T_MINUS;
    const yy_expr_token *c = negative ? t + 1 : t;
    if (c->code == YY_T_INTEGER) {
        // -(-2147483648) wraps as the parser's unary minus does.
        *v = make_int(negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(c->value.i)) : c->value.i);
    } else if (c->code == YY_T_REAL) {
        *v = make_real(negative ? -c->value.d : c->value.d);
    } else {
        return false;
    }
    t = c + 1;
    return true;
}

int compare(const yy_value &a, const yy_value &b) {
    if (a.kind == YY_INTEGER && b.kind == YY_INTEGER) return a.ival < b.ival ? -1 : a.ival > b.ival;
    return double_cmp(value_to_double(a), value_to_double(b), TOLERANCE);
}

bool holds(int op, int c) {
    switch (op) {
        case YY_T_EQ:
            return c == 0;
        case YY_T_NE:
            return c != 0;
        case YY_T_GT:
            return c > 0;
        case YY_T_GE:
            return c >= 0;
        case YY_T_LT:
            return c < 0;
        case YY_T_LE:
            return c <= 0;
        default:
            return false;
    }
}

bool is_comparison(int code) { return code >= YY_T_EQ && code <= YY_T_GT; }

bool ranges(const yy_expr_token *t, const yy_value &dollar, yy_value *result) {
    bool any = false;
    while (t->code == YY_T_LBRACKET) {
        yy_value low, high;
        ++t;
        if (!constant(t, &low) || t->code != YY_T_COMMA) return false;
        ++t;
        if (!constant(t, &high) || t->code != YY_T_RBRACKET) return false;
        ++t;
        if (!any) {
            double v = value_to_double(dollar);
            any = double_cmp(v, value_to_double(low), TOLERANCE) >= 0 &&
                  double_cmp(v, value_to_double(high), TOLERANCE) <= 0;
        }
    }
    if (t->code != YY_T_END) return false;
    *result = make_int(any ? 1 : 0);
    return true;
}

// $$ cmp c (and|or $$ cmp c)*, one connective throughout.
bool chain(const yy_expr_token *t, const yy_value &dollar, yy_value *result) {
    int connective = 0;
    bool value = false;
    for (bool first = true;; first = false) {
        if (t->code != YY_T_DOLLAR || !is_comparison(t[1].code)) return false;
        int op = t[1].code;
        t += 2;
        yy_value c;
        if (!constant(t, &c)) return false;
        bool h = holds(op, compare(dollar, c));
        value = first ? h : connective == YY_T_AND ? (value && h) : (value || h);
        if (t->code == YY_T_END) break;
        if (t->code != YY_T_AND && t->code != YY_T_OR) return false;
        if (connective != 0 && connective != t->code) return false;
        connective = t->code;
        ++t;
    }
    *result = make_int(value ? 1 : 0);
    return true;
}

}  // namespace

bool yy::fast_evaluate(const yy_expr_code *code, yy_value *result) {
    yy_value dollar;
    if (current.dollar_kind == YY_INTEGER)
        dollar = make_int(current.dollar_int);
    else if (current.dollar_kind == YY_REAL)
        dollar = make_real(current.dollar_real);
    else
        return false;
    if (code[0].code != YY_T_DOLLAR) return false;
    if (code[1].code == YY_T_IN) return ranges(code + 2, dollar, result);
    return chain(code, dollar, result);
}
