// The built-in functions of the expression language.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "al_1/al_time.h"
#include "al_1/edit_mask.h"
#include "al_1/numbers.h"
#include "al_1/strcopy.h"
#include "al_1/text_utils.h"
#include "tz/dates.h"
#include "tz/kelo_time.h"
#include "yy_1/yy_internal.h"

namespace {

using namespace yy;

// Computes the built-in functions on tagged values. function1 and function2 switch on the token
// code and check operand kinds; a rejected operand breaks out of the switch to the shared
// type_error, labelled by function_name. Codes without a case of their own in function1 go to math
// as doubles. Texts built here are stored in the evaluation's workspace, while round3, date3 and
// utc6 take the functions with three or six operands.
const char *function_name(int fn) {
    switch (fn) {
        case YY_T_SIN:
            return "sin()";
        case YY_T_COS:
            return "cos()";
        case YY_T_TAN:
            return "tan()";
        case YY_T_SINH:
            return "sinh()";
        case YY_T_COSH:
            return "cosh()";
        case YY_T_TANH:
            return "tanh()";
        case YY_T_ASIN:
            return "asin()";
        case YY_T_ACOS:
            return "acos()";
        case YY_T_ATAN:
            return "atan()";
        case YY_T_EXP:
            return "exp()";
        case YY_T_LOG:
            return "log()";
        case YY_T_LOG10:
            return "log10()";
        case YY_T_SQRT:
            return "sqrt()";
        case YY_T_ABS:
            return "abs()";
        case YY_T_INT:
            return "int()";
        case YY_T_VAL:
            return "val()";
        case YY_T_STR:
            return "str()";
        case YY_T_LEN:
            return "len()";
        case YY_T_STRIP:
            return "strip()";
        case YY_T_ASC:
            return "asc()";
        case YY_T_CHR:
            return "chr()";
        case YY_T_POW:
            return "pow()";
        case YY_T_EDIT:
            return "edit()";
        case YY_T_MIN:
            return "min()";
        case YY_T_MAX:
            return "max()";
        case YY_T_POS:
            return "pos()";
        case YY_T_RPOS:
            return "rpos()";
        default:
            return "?";
    }
}

// Square root is the default, so it also catches a code that has no case here. Arguments outside a
// function's domain follow the C library: the square root of -1 gives NaN and log of 0 minus
// infinity, with expr_err left alone.
double math(int fn, double x) {
    switch (fn) {
        case YY_T_SIN:
            return std::sin(x);
        case YY_T_COS:
            return std::cos(x);
        case YY_T_TAN:
            return std::tan(x);
        case YY_T_SINH:
            return std::sinh(x);
        case YY_T_COSH:
            return std::cosh(x);
        case YY_T_TANH:
            return std::tanh(x);
        case YY_T_ASIN:
            return std::asin(x);
        case YY_T_ACOS:
            return std::acos(x);
        case YY_T_ATAN:
            return std::atan(x);
        case YY_T_EXP:
            return std::exp(x);
        case YY_T_LOG:
            return std::log(x);
        case YY_T_LOG10:
            return std::log10(x);
        default:
            return std::sqrt(x);
    }
}

// The runtime's plain decimal form of a real with at most `decimals` decimals.
std::string real_text(double v, int decimals) {
    // Infinities and NaN have no digits to format, so they are named here; the buffer below is
    // sized for finite values.
    if (!std::isfinite(v)) return std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf";
    char out[400];  // 309 integer digits, 16 decimals, sign and point
    f_format(v, out, decimals);
    return out;
}

// The longest input, -2147483648, takes 11 characters and a terminator, which fits the 16 bytes.
// The digits are copied to the workspace because the local array ends with the call.
char *int_text(int32_t v) {
    char digits[16];
    ltos(v, digits);
    return workspace_save(digits, strlen(digits));
}

bool numeric(const yy_value &v) { return v.kind == YY_INTEGER || v.kind == YY_REAL; }

yy_value edit(const yy_value &value, const yy_value &mask) {
    std::string number = value.kind == YY_TEXT      ? std::string(value.text)
                         : value.kind == YY_INTEGER ? std::to_string(value.ival)
                                                    : real_text(value.dval, 16);
    // The output gets exactly the mask's length plus a terminator, whatever the length of the
    // number.
    char *out = workspace_alloc(strlen(mask.text) + 1);
    if (out == nullptr) return make_int(0);
    // Keeps the result a valid empty text if str_edit fails before writing anything.
    out[0] = 0;
    // A failed edit sets expr_err but still returns a text, so the caller has to look at expr_err
    // to tell it from a good result.
    if (str_edit(number.c_str(), mask.text, out) == nullptr) {
        yy_message("Overflow: format='%s' value='%s'", mask.text, number.c_str());
        expr_err = -1;
    }
    return make_text(out);
}

// Returns one of the operands unchanged, so its kind survives: the maximum of 2 and 2.5 is the
// real 2.5, the minimum the integer 2. Texts are ordered by strcmp, numbers as exact doubles
// without a tolerance; a text with a number is a type error.
yy_value extreme_of(bool maximum, const yy_value &a, const yy_value &b) {
    int c;
    if (a.kind == YY_TEXT && b.kind == YY_TEXT) {
        c = strcmp(a.text, b.text);
    } else if (numeric(a) && numeric(b)) {
        double x = value_to_double(a), y = value_to_double(b);
        c = x < y ? -1 : x > y;
    } else {
        return type_error(maximum ? "max()" : "min()");
    }
    // Ties give the first operand, so the maximum of 1 and 1.0 is the integer 1. A NaN also ends
    // here, since both comparisons with it are false.
    if (c == 0) return a;
    return (maximum ? c > 0 : c < 0) ? a : b;
}

}  // namespace

yy_value yy::function1(int fn, const yy_value &a) {
    switch (fn) {
        case YY_T_ABS:
            // The negation is done unsigned because 2147483648 does not fit an int32_t;
            // abs(-2147483648) stays -2147483648.
            if (a.kind == YY_INTEGER)
                return make_int(a.ival < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(a.ival)) : a.ival);
            if (a.kind == YY_REAL) return make_real(std::fabs(a.dval));
            break;
        case YY_T_INT:
            // The nudge away from zero makes up for reals that fall just short of an integer:
            // 2.99999999 becomes 3.00000009 and gives 3, while 2.9 still gives 2.
            if (a.kind == YY_REAL) return make_int(real_to_int(a.dval >= 0 ? a.dval + 1e-7 : a.dval - 1e-7));
            return make_int(value_to_int(a));
        case YY_T_VAL:
            return make_real(value_to_double(a));
        case YY_T_STR:
            if (a.kind == YY_INTEGER) return make_text(int_text(a.ival));
            if (a.kind == YY_REAL) {
                // At most 8 decimals are kept. The string is a local, so its bytes must be copied
                // to the workspace before it goes.
                std::string s = real_text(a.dval, 8);
                return make_text(workspace_save(s.data(), s.size()));
            }
            return a;
        case YY_T_LEN:
            if (a.kind != YY_TEXT) break;
            // Bytes are counted, not characters: a four-byte UXS character adds 4.
            return make_int(static_cast<int32_t>(std::min<size_t>(strlen(a.text), INT32_MAX)));
        case YY_T_STRIP: {
            if (a.kind != YY_TEXT) break;
            // A copy: the text may be the caller's value or a literal of the compiled block.
            char *copy = workspace_save(a.text, strlen(a.text));
            if (copy == nullptr) return make_int(0);
            return make_text(strip(copy));
        }
        case YY_T_ASC: {
            if (a.kind != YY_TEXT) break;
            // Adds up all bytes of the text, so "AB" gives 65 + 66 = 131 and an empty text 0. The
            // unsigned sum wraps instead of overflowing.
            uint32_t sum = 0;
            for (const unsigned char *p = reinterpret_cast<const unsigned char *>(a.text); *p; ++p) sum += *p;
            return make_int(static_cast<int32_t>(sum));
        }
        case YY_T_CHR: {
            if (!numeric(a)) break;
            // Only the low eight bits count: 321 gives byte 65 and -1 gives byte 255.
            char byte = static_cast<char>(value_to_int(a) & 0xFF);
            // Texts end at a zero byte, so byte 0 is stored as an empty text.
            return make_text(workspace_save(&byte, byte == 0 ? 0 : 1));
        }
        default:
            if (!numeric(a)) break;
            return make_real(math(fn, value_to_double(a)));
    }
    return type_error(function_name(fn));
}

yy_value yy::function2(int fn, const yy_value &a, const yy_value &b) {
    switch (fn) {
        case YY_T_POW:
            if (!numeric(a) || !numeric(b)) break;
            // The result is real even for two integers: 2 to the power 3 is 8.0.
            return make_real(std::pow(value_to_double(a), value_to_double(b)));
        case YY_T_EDIT:
            // Only the mask has to be a text; edit turns a numeric value into decimal text itself
            // and takes a text value as it is.
            if (b.kind != YY_TEXT) break;
            return edit(a, b);
        case YY_T_MIN:
        case YY_T_MAX:
            return extreme_of(fn == YY_T_MAX, a, b);
        case YY_T_POS:
        case YY_T_RPOS:
            if (a.kind != YY_TEXT || b.kind != YY_TEXT) break;
            return make_int(fn == YY_T_POS ? pos(a.text, b.text) : rpos(a.text, b.text));
        default:
            break;
    }
    return type_error(function_name(fn));
}

// No operand is converted here: an integer x is a type error, as is a real number of digits or
// mode.
yy_value yy::round3(const yy_value &x, const yy_value &digits, const yy_value &mode) {
    if (x.kind != YY_REAL || digits.kind != YY_INTEGER || mode.kind != YY_INTEGER) return type_error("round()");
    return make_real(b_round(x.dval, digits.ival, mode.ival));
}

// The operands go through value_to_int without a kind check, so a text of digits is taken as a
// number.
yy_value yy::date3(const yy_value &y, const yy_value &m, const yy_value &d) {
    return make_int(date_to_num(value_to_int(y), value_to_int(m), value_to_int(d)));
}

// Reads exactly six values in the order year, month, day, hour, minute, second.
yy_value yy::utc6(const yy_value *args) {
    int32_t v[6];
    for (int k = 0; k < 6; ++k) v[k] = value_to_int(args[k]);
    // Keeps the two subtractions below from overflowing; struct tm counts years from 1900 and
    // months from 0.
    if (v[0] < INT_MIN + 1900 || v[1] < INT_MIN + 1) return make_int(-1);
    struct tm t {};
    t.tm_year = v[0] - 1900;
    t.tm_mon = v[1] - 1;
    t.tm_mday = v[2];
    t.tm_hour = v[3];
    t.tm_min = v[4];
    t.tm_sec = v[5];
    t.tm_isdst = -1;
    time_t stamp = kelo_mktime(&t);
    if (stamp < INT32_MIN || stamp > INT32_MAX) return make_int(-1);  // no 32-bit second count
    return make_int(static_cast<int32_t>(stamp));
}

yy_value yy::today(void) { return make_int(date_num()); }

yy_value yy::now_utc(void) {
    time_t now = al_time(nullptr);
    // Past 2147483647 the second count no longer fits the integer kind, and the result is -1.
    return make_int(now > INT32_MAX ? -1 : static_cast<int32_t>(now));
}
