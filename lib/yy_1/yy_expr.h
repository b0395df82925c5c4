// The expression language of domains and role conditions: compiling a text into a token
// block, evaluating it with a value under test and caller-supplied identifiers, and the
// pattern engine (editor-style regular expressions and ANSI LIKE) it and the SQL engine use.
#pragma once

#include <cstddef>
#include <cstdint>

// Token codes of the compiled form; they are also the parser's token numbers.
enum YyTokenCode : int32_t {
    YY_T_END = 0,
    YY_T_TEXT = 257,     // value: NUL-terminated text
    YY_T_IDENT = 258,    // value: lower-case name
    YY_T_INTEGER = 259,  // value: 32-bit integer
    YY_T_REAL = 260,     // value: double
    YY_T_REGEXP = 261,   // value: compiled pattern (yy_step_code)
    YY_T_DOLLAR = 262,   // $$: the value under test
    YY_T_TRUE = 263,
    YY_T_FALSE = 264,
    YY_T_ASSIGN = 265,  // :=
    YY_T_VAL = 267,
    YY_T_ABS = 268,
    YY_T_ACOS = 269,
    YY_T_AND = 270,
    YY_T_ASC = 271,
    YY_T_ASIN = 272,
    YY_T_ATAN = 273,
    YY_T_CHR = 274,
    YY_T_COS = 275,
    YY_T_COSH = 276,
    YY_T_DATE = 277,
    YY_T_UTC = 278,
    YY_T_EDIT = 279,
    YY_T_EXP = 280,
    YY_T_IN = 281,
    YY_T_INT = 282,
    YY_T_LEN = 283,
    YY_T_LOG = 284,
    YY_T_LOG10 = 285,
    YY_T_MAX = 286,
    YY_T_MIN = 287,
    YY_T_NOT = 288,
    YY_T_OR = 289,
    YY_T_PI = 290,
    YY_T_POS = 291,
    YY_T_POW = 292,
    YY_T_ROUND = 293,
    YY_T_RPOS = 294,
    YY_T_STR = 295,
    YY_T_STRIP = 296,
    YY_T_TAN = 297,
    YY_T_TANH = 298,
    YY_T_TIME = 299,
    YY_T_SIN = 300,
    YY_T_SINH = 301,
    YY_T_SQRT = 302,
    YY_T_COMMA = 303,
    YY_T_LPAREN = 304,
    YY_T_RPAREN = 305,
    YY_T_LBRACKET = 306,
    YY_T_RBRACKET = 307,
    YY_T_SEMICOLON = 308,
    YY_T_FMIN = 309,
    YY_T_FMAX = 310,
    YY_T_QUESTION = 311,
    YY_T_COLON = 312,
    YY_T_EQ = 313,
    YY_T_NE = 314,
    YY_T_LE = 315,
    YY_T_GE = 316,
    YY_T_LT = 317,
    YY_T_GT = 318,
    YY_T_PLUS = 319,
    YY_T_MINUS = 320,
    YY_T_AMP = 321,
    YY_T_STAR = 322,
    YY_T_SLASH = 323,
    YY_T_BACKSLASH = 324,
    YY_T_CARET = 325,
};

// One token of a compiled expression (16 bytes on 64-bit platforms).
struct yy_expr_token {
    int32_t code;
    union {
        int32_t i;
        double d;
        char *p;  // points into the string area of the same block
    } value;
};

// A compiled expression: null, one of the two constants below, or a block of tokens ended
// by code 0 and followed by its string area.
typedef struct yy_expr_token yy_expr_code;
#define YY_EXPR_ZERO ((yy_expr_code *)1)  // the expression is the integer 0
#define YY_EXPR_ONE ((yy_expr_code *)2)   // the expression is the integer 1

// Compiled pattern: a byte string of step code.
typedef unsigned char yy_step_code;

// Kinds of a value.
enum YyKind : int32_t { YY_NONE = 0, YY_INTEGER = 1, YY_REAL = 2, YY_TEXT = 3 };

// A value of the evaluator; also how a reference is described to the callbacks: text is the
// lower-case name, nsubs the number of subscripts, subs[nsubs] the value after ';' or -1.
struct yy_value {
    int32_t kind;
    char *text;
    int32_t ival;
    double dval;
    int32_t subs[5];
    int16_t nsubs;
};

typedef void *(*yy_alloc_fn)(size_t size);
typedef void (*yy_message_fn)(const char *text);
// get-id: fill result (on entry a copy of ref) with the value of the reference.
typedef void (*yy_getid_fn)(struct yy_value *result, struct yy_value *ref);
// set-id: store value under the reference target.
typedef void (*yy_setid_fn)(struct yy_value *target, struct yy_value *value);
// minimum/maximum value: fill result with the extreme of the named identifier.
typedef void (*yy_extreme_fn)(struct yy_value *result, struct yy_value *ident);

extern "C" {

// 0 after success; -1 or a pattern error code after the last failure (compile or evaluation).
extern int expr_err;

// --- Compiling -------------------------------------------------------------------------
// Compiles text (NUL-terminated, UXS). Returns YY_EXPR_ZERO or YY_EXPR_ONE for the trivial
// expressions, else a block from alloc (called once; null from it gives null). Sets expr_err
// to 0, then overflows and bad pattern literals leave it non-zero; syntax errors surface only
// when the expression is evaluated. The caller owns the block.
yy_expr_code *yy_expr_compile(const char *text, yy_alloc_fn alloc);
// An allocator for yy_expr_compile that takes freeable runtime memory (release with
// yy_free_express).
void *yy_expr_runtime_alloc(size_t size);
// Clears the binary text length and releases a block taken from the runtime allocator;
// null and the two constants are left alone.
void yy_free_express(yy_expr_code *code);
// 0 when both hold the same tokens with equal values, else 1.
int yy_expr_compare(const yy_expr_code *first, const yy_expr_code *second);

// --- Messages ----------------------------------------------------------------------------
// Installs the receiver of every message of the engine (null: standard error); returns the
// previous one.
yy_message_fn yy_set_message_func(yy_message_fn fn);
// Formats (at most 2048 bytes) and delivers one message.
void yy_message(const char *format, ...) __attribute__((format(printf, 1, 2)));

// --- Evaluation ----------------------------------------------------------------------------
// Each takes the value under test ($$) as kind and one further argument: YY_INTEGER with an
// int, YY_REAL with a double, YY_TEXT with a const char *; any other kind means no $$ (no
// further argument). Errors are reported through yy_message and set expr_err to -1; they give
// the integer 0 and never stop the caller. A null code evaluates to 0.
// Truth value 0 or 1.
int yy_b_express(const yy_expr_code *code, int kind, ...);
// The result as a 32-bit integer (reals truncated and clamped, NaN the largest).
int yy_l_express(const yy_expr_code *code, int kind, ...);
// The result as a double; integer +, - and * are computed as reals.
double yy_d_express(const yy_expr_code *code, int kind, ...);
// Writes the result as text into out (out_size bytes, always NUL-terminated) and returns its
// kind; 0 for a result without kind (nothing written). With a binary length set, a text result
// is written as exactly that many bytes (at most out_size) without NUL: the bytes of a binary
// $$, or any other text padded with NULs.
int yy_s_express(const yy_expr_code *code, char *out, size_t out_size, int kind, ...);

// Byte length of a binary text result of yy_s_express; reset by every compile and free.
void yy_set_binary_length(int length);
void yy_reset_binary_length(void);

// Installs the callbacks; a null argument leaves that one unchanged.
void yy_set_setid_getid(yy_setid_fn set_id, yy_getid_fn get_id, yy_extreme_fn minimum, yy_extreme_fn maximum);
// Returns the installed set-id and get-id callbacks (either pointer may be null).
void yy_get_setid_getid(yy_setid_fn *set_id, yy_getid_fn *get_id);
// Puts back the two callbacks yy_get_setid_getid gave, none included.
void yy_restore_setid_getid(yy_setid_fn set_id, yy_getid_fn get_id);

// The smallest (want_minimum) or largest value a domain's range expression "$$ in [a, b] ..."
// allows within [low, high] and the digit limits; [low, high] when the expression has no
// such ranges.
int yy_get_l_extreme(const yy_expr_code *code, int want_minimum, int low, int high, int digits);
double yy_get_d_extreme(const yy_expr_code *code, int want_minimum, double low, double high, int digits, int decimals);

// --- Patterns ----------------------------------------------------------------------------
// Compiles an editor-style regular expression into [buffer, buffer_end), writing nothing at
// or beyond buffer_end. Returns the position after the step code (an empty pattern: buffer
// itself when it already holds step code), or null after the message with expr_err set to
// the error code. A warning (code 60 before the Tarvek release) leaves expr_err at 60.
yy_step_code *yy_expr_compile_low_level(const char *pattern, yy_step_code *buffer, yy_step_code *buffer_end,
                                        int end_char);
// Compiles an ANSI LIKE pattern (escape: one byte, 0 for none). Returns the position after the
// step code, or null with expr_err 50 (reported) or 61 (not reported).
yy_step_code *yy_expr_compile_low_level_ansi_like_pattern(const char *pattern, yy_step_code *buffer,
                                                          yy_step_code *buffer_end, int escape);
// 1 when the step code matches text (NUL-terminated UXS), with loc1 and loc2 around the
// match; 0 when it does not; -1 when the search ran out of its step budget (or of memory)
// before it could tell: the caller reports "Regular expression too complex".
int yy_expr_step(const char *text, const yy_step_code *code);
// The text of a pattern error code; "" for any other code.
const char *expr_code_to_string(int code);
// 1 when text begins with prefix (an empty prefix always), else 0; with ignore_case set the
// bytes are compared after lowering both with the ISO 8859-1 rules.
int pos2(const char *text, const char *prefix, int ignore_case);

// Start and end of the last match, and of each group's last match.
extern const char *loc1;
extern const char *loc2;
extern const char *braslist[9];
extern const char *braelist[9];
// Entries of the matcher's back stack (grows with the longest text matched, never shrinks).
extern int sback_stack_len;

}  // extern "C"
