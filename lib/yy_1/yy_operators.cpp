// The operators of the expression language with their kind checks and conversions. Integer
// arithmetic wraps around in 32 bits.
#include <cmath>
#include <cstring>

#include "al_1/numbers.h"
#include "yy_1/yy_internal.h"

namespace {

using namespace yy;

// Applies the unary, binary and conditional operators to tagged values. binary switches on the
// token code and checks the kinds; rejected operands break out to the shared type_error, and codes
// without a case go to comparison. Texts and numbers are not converted into each other, so mixing
// them in a binary operator is a type error. Truth values are the integers 1 and 0.
constexpr double TOLERANCE = 9e-7;

bool numeric(const yy_value &v) { return v.kind == YY_INTEGER || v.kind == YY_REAL; }

// Keeps the low 32 bits: 2147483647 + 1 becomes -2147483648.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

const char *operator_name(int op) {
    switch (op) {
        case YY_T_PLUS:
            return "+";
        case YY_T_MINUS:
            return "-";
        case YY_T_STAR:
            return "*";
        case YY_T_BACKSLASH:
            return "\\";
        case YY_T_SLASH:
            return "/";
        case YY_T_CARET:
            return "^";
        case YY_T_POW:
            return "pow";
        case YY_T_AMP:
            return "&";
        case YY_T_OR:
            return "or";
        case YY_T_AND:
            return "and";
        case YY_T_EQ:
            return "==";
        case YY_T_NE:
            return "!=";
        case YY_T_GT:
            return ">";
        case YY_T_GE:
            return ">=";
        case YY_T_LT:
            return "<";
        case YY_T_LE:
            return "<=";
        case YY_T_NOT:
            return "not";
        default:
            return "?";
    }
}

yy_value arithmetic(int op, const yy_value &a, const yy_value &b) {
    // With convert_to_double set, even two integers are calculated as reals.
    if (a.kind == YY_INTEGER && b.kind == YY_INTEGER && !current.convert_to_double) {
        // 64 bits hold the sum, difference or product of two 32-bit integers, so nothing overflows
        // before wrap cuts the result.
        int64_t x = a.ival, y = b.ival;
        return make_int(wrap(op == YY_T_PLUS ? x + y : op == YY_T_MINUS ? x - y : x * y));
    }
    double x = value_to_double(a), y = value_to_double(b);
    return make_real(op == YY_T_PLUS ? x + y : op == YY_T_MINUS ? x - y : x * y);
}

yy_value remainder(const yy_value &a, const yy_value &b) {
    if (a.kind == YY_INTEGER && b.kind == YY_INTEGER) {
        // A zero divisor gives 0 without an error. Otherwise the sign follows the dividend: -7 and
        // 3 give -1.
        if (b.ival == 0 || b.ival == -1) return make_int(0);  // -1 also avoids INT_MIN % -1
        return make_int(a.ival % b.ival);
    }
    return make_real(std::fmod(value_to_double(a), value_to_double(b)));
}

// -1, 0 or 1; exact for two integers and for texts, tolerant for any mix with a real.
int compare(const yy_value &a, const yy_value &b) {
    // Looking at one operand is enough because comparison lets only two texts or two numbers
    // through.
    if (a.kind == YY_TEXT) {
        // strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1.
        int c = strcmp(a.text, b.text);
        return c < 0 ? -1 : c > 0;
    }
    if (a.kind == YY_INTEGER && b.kind == YY_INTEGER) return a.ival < b.ival ? -1 : a.ival > b.ival;
    // The tolerance applies as soon as one side is real, so an integer can equal a real that
    // differs from it slightly.
    return double_cmp(value_to_double(a), value_to_double(b), TOLERANCE);
}

yy_value comparison(int op, const yy_value &a, const yy_value &b) {
    bool texts = a.kind == YY_TEXT && b.kind == YY_TEXT;
    // This check must come before compare, which reads both text pointers once the first operand
    // is a text.
    if (!texts && !(numeric(a) && numeric(b))) return type_error(operator_name(op));
    int c = compare(a, b);
    bool r = false;
    switch (op) {
        case YY_T_EQ:
            r = c == 0;
            break;
        case YY_T_NE:
            r = c != 0;
            break;
        case YY_T_GT:
            r = c > 0;
            break;
        case YY_T_GE:
            r = c >= 0;
            break;
        case YY_T_LT:
            r = c < 0;
            break;
        case YY_T_LE:
            r = c <= 0;
            break;
        default:
            break;
    }
    return make_int(r ? 1 : 0);
}

yy_value join(const yy_value &a, const yy_value &b) {
    size_t la = strlen(a.text), lb = strlen(b.text);
    char *p = workspace_alloc(la + lb + 1);
    // A full workspace turns the result into the integer 0, not a text.
    if (p == nullptr) return make_int(0);
    memcpy(p, a.text, la);
    // The extra byte copies the terminator of b along with its text.
    memcpy(p + la, b.text, lb + 1);
    return make_text(p);
}

}  // namespace

yy_value yy::binary(int op, const yy_value &a, const yy_value &b) {
    switch (op) {
        case YY_T_PLUS:
        case YY_T_MINUS:
        case YY_T_STAR:
            if (!numeric(a) || !numeric(b)) break;
            return arithmetic(op, a, b);
        case YY_T_BACKSLASH:
            if (!numeric(a) || !numeric(b)) break;
            return remainder(a, b);
        case YY_T_SLASH: {
            if (!numeric(a) || !numeric(b)) break;
            // Division is done in reals even for two integers: 7 / 2 gives 3.5 and 6 / 3 gives
            // 2.0. A zero divisor gives 0.0 and leaves expr_err alone.
            double y = value_to_double(b);
            return make_real(y == 0 ? 0.0 : value_to_double(a) / y);
        }
        case YY_T_CARET:
        case YY_T_POW:
            if (!numeric(a) || !numeric(b)) break;
            return make_real(std::pow(value_to_double(a), value_to_double(b)));
        case YY_T_AMP:
            if (a.kind != YY_TEXT || b.kind != YY_TEXT) break;
            return join(a, b);
        case YY_T_OR:
        case YY_T_AND:
            // Reals are refused here, even 1.0. Any nonzero integer counts as true, so 2 and 4
            // give 1. Both operands arrive already evaluated, so neither side is skipped.
            if (a.kind != YY_INTEGER || b.kind != YY_INTEGER) break;
            return make_int(op == YY_T_OR ? (a.ival != 0 || b.ival != 0) : (a.ival != 0 && b.ival != 0));
        default:
            return comparison(op, a, b);
    }
    return type_error(operator_name(op));
}

yy_value yy::unary(int op, const yy_value &a) {
    if (op == YY_T_NOT) {
        if (a.kind != YY_INTEGER) return type_error("not");
        return make_int(a.ival == 0 ? 1 : 0);
    }
    // Widening to 64 bits before negating avoids overflow; -(-2147483648) wraps back to
    // -2147483648. Any operator other than minus leaves the number as it is.
    if (a.kind == YY_INTEGER) return make_int(op == YY_T_MINUS ? wrap(-int64_t{a.ival}) : a.ival);
    if (a.kind == YY_REAL) return make_real(op == YY_T_MINUS ? -a.dval : a.dval);
    return type_error(operator_name(op));
}

// Both branches are evaluated before the call, and only the choice is made here. The condition
// must be an integer, while a and b may differ in kind; the chosen one is returned unconverted.
yy_value yy::conditional(const yy_value &c, const yy_value &a, const yy_value &b) {
    if (c.kind != YY_INTEGER) return type_error(" ? : ");
    return c.ival != 0 ? a : b;
}
