// The evaluation entry points: set up $$, run the parser over the compiled block and convert
// the result to what the caller asked for.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "al_1/numbers.h"
#include "yy_1/yy_internal.h"

namespace yy {
// The one evaluation state, shared by Run, evaluate() and the parser, which is called without
// arguments. Hence only one evaluation can be in progress.
Evaluation current;
int binary_string_length = 0;
}  // namespace yy

namespace {

using namespace yy;

bool is_block(const yy_expr_code *code) { return code != nullptr && code != YY_EXPR_ZERO && code != YY_EXPR_ONE; }

// One evaluation of a block with $$ taken from the arguments; a nested call (from a
// callback) would clobber the evaluation in progress, so it is refused.
class Run {
public:
    Run(const yy_expr_code *code, bool as_double, int kind, va_list args) {
        if (current.active) {
            yy_message("Nested evaluation of expression: value 0 assumed");
            expr_err = -1;
            result = make_int(0);
            return;
        }
        current.dollar_kind = kind;
        // The argument is read by the type that kind names, so the two must agree; any other kind
        // reads nothing.
        if (kind == YY_INTEGER) current.dollar_int = va_arg(args, int);
        if (kind == YY_REAL) current.dollar_real = va_arg(args, double);
        if (kind == YY_TEXT) {
            current.dollar_text = va_arg(args, const char *);
            if (current.dollar_text == nullptr) current.dollar_text = "";
        }
        current.convert_to_double = as_double;
        // Set before evaluate() runs, so that a callback starting another evaluation is refused.
        // owner_ marks the run that took the state.
        current.active = true;
        owner_ = true;
        result = evaluate(code);
    }
    ~Run() {
        // A refused run must not reset the state that the outer evaluation is still using.
        if (!owner_) return;
        current.active = false;
        current.convert_to_double = false;
        current.dollar_kind = YY_NONE;
    }
    yy_value result;

private:
    bool owner_ = false;
};

}  // namespace

yy_value yy::evaluate(const yy_expr_code *code) {
    yy_value fast;
    // The parser and its workspace are set up only when the fast path declines the block.
    if (fast_evaluate(code, &fast)) return fast;
    current.next = code;
    // Preset so that a parse that stores no result gives the integer 0.
    current.result = make_int(0);
    workspace_reset();
    if (lib_yyparse() != 0) return make_int(0);
    return current.result;
}

extern "C" int yy_l_express(const yy_expr_code *code, int kind, ...) {
    // Constants are answered without a Run, so they work even inside another evaluation.
    if (!is_block(code)) return code == YY_EXPR_ONE ? 1 : 0;
    va_list args;
    va_start(args, kind);
    Run run(code, false, kind, args);
    va_end(args);
    return value_to_int(run.result);
}

extern "C" int yy_b_express(const yy_expr_code *code, int kind, ...) {
    if (!is_block(code)) return code == YY_EXPR_ONE ? 1 : 0;
    va_list args;
    va_start(args, kind);
    Run run(code, false, kind, args);
    va_end(args);
    // The result passes through an integer first, so a real such as 0.5 is truncated to 0 and
    // counts as false.
    return value_to_int(run.result) != 0 ? 1 : 0;
}

extern "C" double yy_d_express(const yy_expr_code *code, int kind, ...) {
    if (!is_block(code)) return code == YY_EXPR_ONE ? 1.0 : 0.0;
    va_list args;
    va_start(args, kind);
    // Sets convert_to_double for this evaluation only; the destructor of Run clears it again.
    Run run(code, true, kind, args);
    va_end(args);
    return value_to_double(run.result);
}

extern "C" int yy_s_express(const yy_expr_code *code, char *out, size_t out_size, int kind, ...) {
    // Null returns 0 and leaves out untouched, whereas the constant for zero writes "0".
    if (code == nullptr) return 0;
    yy_value r;
    const char *binary_source = nullptr;
    char digits[400];  // a real in plain notation: 309 digits, 8 decimals, sign and point
    const char *text;
    if (!is_block(code)) {
        r = make_int(code == YY_EXPR_ONE ? 1 : 0);
    } else {
        va_list args;
        va_start(args, kind);
        Run run(code, false, kind, args);
        va_end(args);
        r = run.result;
        // Kept to recognize by address, not by content, a result that is $$ itself.
        if (kind == YY_TEXT) binary_source = current.dollar_text;
    }
    switch (r.kind) {
        case YY_INTEGER:
            snprintf(digits, sizeof digits, "%ld", static_cast<long>(r.ival));
            text = digits;
            break;
        case YY_REAL:
            // True for NaN, which differs from itself, and for infinities, whose difference with
            // themselves is NaN. Only finite values reach the plain notation.
            if (r.dval != r.dval || r.dval - r.dval != 0)
                snprintf(digits, sizeof digits, "%g", r.dval);
            else
                f_format(r.dval, digits, 8);
            text = digits;
            break;
        case YY_TEXT:
            text = r.text;
            break;
        default:
            return 0;
    }
    if (out == nullptr || out_size == 0) return r.kind;
    if (r.kind == YY_TEXT && binary_string_length != 0) {
        // Only $$ can hold binary bytes; any other text ends at its NUL and is padded with NULs.
        size_t n = std::min(static_cast<size_t>(binary_string_length), out_size);
        // With length 8 and room for it, a result "abc" is copied as 3 bytes and padded with 5
        // NULs. For $$ itself all n bytes are read, NULs included, so the caller's buffer must
        // hold that many.
        size_t available = r.text == binary_source ? n : std::min(n, strlen(text));
        memcpy(out, text, available);
        memset(out + available, 0, n - available);
        return r.kind;
    }
    size_t n = strlen(text);
    // Cuts to leave room for the NUL: "12345" with out_size 4 becomes "123".
    if (n >= out_size) n = out_size - 1;
    memcpy(out, text, n);
    out[n] = 0;
    return r.kind;
}

extern "C" void yy_set_binary_length(int length) {
    if (length < 0) {
        yy_message("negative length in yy_set_binary_length()");
        // Zero means no binary length; a negative value would turn into a huge size_t in
        // yy_s_express.
        length = 0;
    }
    binary_string_length = length;
}

extern "C" void yy_reset_binary_length(void) { binary_string_length = 0; }
