// The parser's token reader over a compiled block: delivers tokens with their values and
// turns $$, true, false, pi and time into constants.
#include <ctime>

#include "tz/dates.h"
#include "yy_1/yy_grammar.hpp"
#include "yy_1/yy_internal.h"

namespace {

using namespace yy;

constexpr double kPi = 3.141592653589793;

int deliver(const yy_value &v, int code) {
    lib_yylval = v;
    return code;
}

}  // namespace

extern "C" int lib_yylex(void) {
    const yy_expr_token *t = current.next;
    int code = t->code;
    if (code != YY_T_END) ++current.next;
    yy_value v{};
    v.ival = code;  // functions are told apart by their token code
    switch (code) {
        case YY_T_TEXT:
        case YY_T_IDENT:
        case YY_T_REGEXP:
            v.kind = YY_TEXT;
            v.text = t->value.p;
            return deliver(v, code);
        case YY_T_INTEGER:
            return deliver(make_int(t->value.i), code);
        case YY_T_REAL:
            return deliver(make_real(t->value.d), code);
        case YY_T_TRUE:
        case YY_T_FALSE:
            return deliver(make_int(code == YY_T_TRUE ? 1 : 0), YY_T_INTEGER);
        case YY_T_PI:
            return deliver(make_real(kPi), YY_T_REAL);
        case YY_T_DOLLAR:
            switch (current.dollar_kind) {
                case YY_INTEGER:
                    return deliver(make_int(current.dollar_int), YY_T_INTEGER);
                case YY_REAL:
                    return deliver(make_real(current.dollar_real), YY_T_REAL);
                case YY_TEXT:
                    return deliver(make_text(const_cast<char *>(current.dollar_text)), YY_T_TEXT);
                default:
                    yy_message("Illegal use of '$$' in expression: value 0 assumed");
                    expr_err = -1;
                    return deliver(make_int(0), YY_T_INTEGER);
            }
        case YY_T_TIME: {
            struct tm *now = al_getdate();
            v.ival = now != nullptr ? now->tm_hour * 100 + now->tm_min : 0;
            return deliver(v, code);
        }
        default:
            return deliver(v, code);
    }
}

extern "C" void lib_yyerror(const char *) {
    // Every parser failure (also a full stack) gives the one syntax error of the language.
    current.result = make_int(0);
    yy_message("Syntax error in expression: value 0 assumed");
    expr_err = -1;
}
