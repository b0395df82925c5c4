// Values of the evaluator: the text workspace of one evaluation, constructors and the
// conversions between integers, reals and texts.
#include <climits>
#include <cmath>
#include <cstring>

#include "al_1/numbers.h"
#include "yy_1/yy_internal.h"

namespace {

// Reused by every evaluation; texts made during one stay valid until its entry point returns.
char _yy_strbuf[YY_WORKSPACE_SIZE];
// Offset of the first free byte in _yy_strbuf. It never exceeds YY_WORKSPACE_SIZE, so the
// subtraction in workspace_alloc cannot wrap.
size_t _yy_tmptr = 0;

}  // namespace

char *yy::workspace_alloc(size_t size) {
    // Comparing with the space left, instead of adding size to the offset, keeps a huge size from
    // wrapping past the check. A refused request leaves the offset unchanged.
    if (size > YY_WORKSPACE_SIZE - _yy_tmptr) {
        yy_message("Overflow of expression text workspace: value 0 assumed");
        expr_err = -1;
        return nullptr;
    }
    char *p = _yy_strbuf + _yy_tmptr;
    _yy_tmptr += size;
    return p;
}

// The text needs no terminator of its own, as one is added here. Null means the workspace was
// full, which make_text turns into integer 0.
char *yy::workspace_save(const char *text, size_t length) {
    char *p = workspace_alloc(length + 1);
    if (p == nullptr) return nullptr;
    memcpy(p, text, length);
    p[length] = 0;
    return p;
}

// Gives up all texts at once: later allocations overwrite them, so no pointer into the workspace
// may be used after this.
void yy::workspace_reset(void) { _yy_tmptr = 0; }

yy_value yy::make_int(int32_t v) {
    yy_value r{};
    r.kind = YY_INTEGER;
    r.ival = v;
    return r;
}

yy_value yy::make_real(double v) {
    yy_value r{};
    r.kind = YY_REAL;
    r.dval = v;
    return r;
}

yy_value yy::make_text(char *v) {
    if (v == nullptr) return make_int(0);  // the workspace was full (already reported)
    yy_value r{};
    r.kind = YY_TEXT;
    r.text = v;
    return r;
}

// The limits are tested before the cast because converting an out-of-range double or a NaN to
// int32_t is undefined. Within range the fraction is cut off: -2.7 gives -2.
int32_t yy::real_to_int(double v) {
    if (std::isnan(v)) return INT32_MAX;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Reads blanks, one sign and digits, and stops at the first other character: " -12ab" gives -12,
// and a text without digits gives 0.
int32_t yy::text_to_int(const char *text) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        // Once v is above 2147483648 further digits are skipped, so v stays below 21474836490 and
        // cannot overflow 64 bits; the clamp below then yields the limit.
        if (v <= INT64_C(2147483648)) v = v * 10 + (*p - '0');
        ++p;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t yy::value_to_int(const yy_value &v) {
    switch (v.kind) {
        case YY_INTEGER:
            return v.ival;
        case YY_REAL:
            return real_to_int(v.dval);
        case YY_TEXT:
            return v.text != nullptr ? text_to_int(v.text) : 0;
        default:
            return 0;
    }
}

double yy::value_to_double(const yy_value &v) {
    switch (v.kind) {
        case YY_INTEGER:
            return v.ival;
        case YY_REAL:
            return v.dval;
        case YY_TEXT:
            return v.text != nullptr ? kelo_atof(v.text) : 0.0;
        default:
            return 0.0;
    }
}

// Sets expr_err besides reporting, since the integer 0 returned cannot be told from a real result.
yy_value yy::type_error(const char *name) {
    yy_message("Incompatible types in expression with operator '%s'", name);
    expr_err = -1;
    return make_int(0);
}
