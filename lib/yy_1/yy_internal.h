// State and helpers shared by the compiler, the parser's actions and the entry points of the
// expression engine; not for callers outside lib/yy_1.
#pragma once

#include "yy_1/yy_expr.h"

// Bit of DEBUG_LEVEL that traces compiles and messages on standard error.
constexpr int YY_DEBUG_BIT = 8;

// Size of the text workspace of one evaluation.
constexpr size_t YY_WORKSPACE_SIZE = 131072;

extern "C" {
int lib_yyparse(void);
int lib_yylex(void);
void lib_yyerror(const char *message);
}

namespace yy {

// The evaluation in progress (process-wide: evaluations do not nest).
struct Evaluation {
    const yy_expr_token *next = nullptr;  // token reader position
    int dollar_kind = YY_NONE;            // $$ kind and value
    int32_t dollar_int = 0;
    double dollar_real = 0;
    const char *dollar_text = nullptr;
    bool convert_to_double = false;
    bool active = false;
    yy_value result{};
};
extern Evaluation current;

extern yy_setid_fn set_id;
extern yy_getid_fn get_id;
extern yy_extreme_fn minimum_value;
extern yy_extreme_fn maximum_value;
extern int binary_string_length;

// Texts made during an evaluation; null (after a message) when the workspace is full.
char *workspace_alloc(size_t size);
char *workspace_save(const char *text, size_t length);
void workspace_reset(void);

// Value constructors and conversions.
yy_value make_int(int32_t v);
yy_value make_real(double v);
yy_value make_text(char *v);
int32_t real_to_int(double v);          // toward zero, clamped; NaN gives the largest
int32_t text_to_int(const char *text);  // leading blanks, sign, digits; clamped
int32_t value_to_int(const yy_value &v);
double value_to_double(const yy_value &v);

// The operator type error: message, expr_err -1, result the integer 0.
yy_value type_error(const char *name);

// Operators and functions, by token code.
yy_value binary(int op, const yy_value &a, const yy_value &b);
yy_value unary(int op, const yy_value &a);
yy_value conditional(const yy_value &c, const yy_value &a, const yy_value &b);
yy_value function1(int fn, const yy_value &a);
yy_value function2(int fn, const yy_value &a, const yy_value &b);
yy_value round3(const yy_value &x, const yy_value &digits, const yy_value &mode);
yy_value date3(const yy_value &y, const yy_value &m, const yy_value &d);
yy_value utc6(const yy_value *args);
yy_value today(void);
yy_value now_utc(void);

// in tests: the result so far, the tested value and the next pattern or range.
yy_value in_regexp(const yy_value &so_far, const yy_value &tested, const yy_value &pattern);
yy_value in_range(const yy_value &so_far, const yy_value &tested, const yy_value &low, const yy_value &high);

// References, assignments and extremes through the callbacks.
yy_value reference(const yy_value &ref);
yy_value assign(const yy_value &target, const yy_value &value);
yy_value extreme(bool maximum, const yy_value &ident);

// Number of bytes of the UXS character at p (4 for a complete four-byte character, else 1).
inline int uxs_char_length(const unsigned char *p) {
    return (p[0] == 0x9B && p[1] != 0 && p[2] != 0 && p[3] != 0) ? 4 : 1;
}

// Matches anchored code that is one literal with at most a "%" at either end against the
// text of n bytes: 1 or 0 with loc1 and loc2 set as the matcher sets them, and *steps; -1 for
// code of any other shape.
int literal_step(const unsigned char *text, size_t n, const yy_step_code *code, long *steps);

// Steps the last yy_expr_step took: operations tried and run ends given back, all start
// positions together (the measure of the matcher's work, independent of the machine).
long matcher_steps();

// Keyword code of a lower-case word, 0 when it is none.
int look_keyw(const char *word);

// Byte length of the step code at code (up to and including its end operation).
size_t step_code_length(const yy_step_code *code);

// The result of the common numeric range checks without the parser; false when the
// expression is of another shape.
bool fast_evaluate(const yy_expr_code *code, yy_value *result);

// Runs one evaluation: parser over code with the $$ set up in current. Returns the result.
yy_value evaluate(const yy_expr_code *code);

}  // namespace yy
