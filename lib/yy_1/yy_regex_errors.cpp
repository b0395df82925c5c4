// Texts of the pattern compiler's error codes.
#include "yy_1/yy_expr.h"

namespace {

// Looks an error number up in a fixed table by linear search, so entries may stand in any order.
struct PatternError {
    int code;
    const char *text;
};

constexpr PatternError low_expr_compile_error[] = {
    {11, "Overflow in {n,m}"},
    {16, "Non-digit in {n,m}"},
    {25, "\\<nr> not found"},
    {36, "Newline error"},
    {41, "NUL (\\0) character"},
    {42, "non-matching ')'"},
    {43, "number of '(' larger than 9"},
    {44, "{n,m} too much comma's"},
    {46, "{n,m} range error n > m"},
    {49, "\\0 or \\n in bracket RE"},
    {50, "Buffer overflow"},
    {60, "Range error in bracket (start>end)"},
    {61, "Invalid escape sequence"},
};

}  // namespace

// An unlisted code gives an empty string, never null, so the result can be passed to a %s format
// as it is.
extern "C" const char *expr_code_to_string(int code) {
    for (const PatternError &e : low_expr_compile_error)
        if (e.code == code) return e.text;
    return "";
}
