/* The grammar of the expression language. Values are computed while the parser reduces;
   the token numbers are those of the compiled form. */
%define api.prefix {lib_yy}
%define api.value.type {struct yy_value}

%code requires {
#include "yy_1/yy_expr.h"
/* C linkage for the parser's entry points; bison's own declarations follow these. */
extern "C" {
int lib_yyparse(void);
int lib_yylex(void);
void lib_yyerror(const char *message);
}
}

%code {
#include "yy_1/yy_internal.h"

using namespace yy;

/* Stacks start with 32 entries and double when full; the depth bound turns a runaway
   nesting into the syntax error instead of exhausting memory. */
#define YYINITDEPTH 32
#define YYMAXDEPTH 100000
#define LIB_YYSTYPE_IS_TRIVIAL 1

namespace {

/* A reference record: name, subscripts and the value after ';' (or -1). */
yy_value describe(const yy_value &name, const yy_value &args) {
    yy_value r = args;
    r.kind = YY_TEXT;
    r.text = name.text;
    return r;
}

yy_value first_subscript(const yy_value &v) {
    yy_value r{};
    r.subs[0] = value_to_int(v);
    r.nsubs = 1;
    return r;
}

}  // namespace
}

%token TEXT 257 IDENT 258 INTEGER 259 REAL 260 REGEXP 261 DOLLAR 262 TRUE 263 FALSE 264
%token ASSIGN 265 VAL 267 ABS 268 ACOS 269 AND 270 ASC 271 ASIN 272 ATAN 273 CHR 274
%token COS 275 COSH 276 DATE 277 UTC 278 EDIT 279 EXP 280 IN 281 INT 282 LEN 283 LOG 284
%token LOG10 285 MAX 286 MIN 287 NOT 288 OR 289 PI 290 POS 291 POW 292 ROUND 293 RPOS 294
%token STR 295 STRIP 296 TAN 297 TANH 298 TIME 299 SIN 300 SINH 301 SQRT 302 COMMA 303
%token LPAREN 304 RPAREN 305 LBRACKET 306 RBRACKET 307 SEMICOLON 308 FMIN 309 FMAX 310
%token QUESTION 311 COLON 312 EQ 313 NE 314 LE 315 GE 316 LT 317 GT 318 PLUS 319 MINUS 320
%token AMP 321 STAR 322 SLASH 323 BACKSLASH 324 CARET 325

%right QUESTION COLON
%left OR
%left AND
%precedence NOT
%nonassoc EQ NE LT GT LE GE
%left PLUS MINUS
%left AMP
%left STAR SLASH BACKSLASH
%left CARET
%precedence UNARY
%precedence IN

%start list

%%

list: item                  { current.result = $1; }
    | list COMMA item       { current.result = $3; }
    ;

item: expr
    | target ASSIGN expr    { $$ = assign($1, $3); }
    ;

target: IDENT args          { $$ = describe($1, $2); }
      ;

expr: expr PLUS expr        { $$ = binary(YY_T_PLUS, $1, $3); }
    | expr MINUS expr       { $$ = binary(YY_T_MINUS, $1, $3); }
    | expr STAR expr        { $$ = binary(YY_T_STAR, $1, $3); }
    | expr BACKSLASH expr   { $$ = binary(YY_T_BACKSLASH, $1, $3); }
    | expr SLASH expr       { $$ = binary(YY_T_SLASH, $1, $3); }
    | expr CARET expr       { $$ = binary(YY_T_CARET, $1, $3); }
    | expr AMP expr         { $$ = binary(YY_T_AMP, $1, $3); }
    | expr OR expr          { $$ = binary(YY_T_OR, $1, $3); }
    | expr AND expr         { $$ = binary(YY_T_AND, $1, $3); }
    | expr EQ expr          { $$ = binary(YY_T_EQ, $1, $3); }
    | expr NE expr          { $$ = binary(YY_T_NE, $1, $3); }
    | expr GT expr          { $$ = binary(YY_T_GT, $1, $3); }
    | expr GE expr          { $$ = binary(YY_T_GE, $1, $3); }
    | expr LT expr          { $$ = binary(YY_T_LT, $1, $3); }
    | expr LE expr          { $$ = binary(YY_T_LE, $1, $3); }
    | MINUS expr %prec UNARY { $$ = unary(YY_T_MINUS, $2); }
    | PLUS expr %prec UNARY  { $$ = unary(YY_T_PLUS, $2); }
    | NOT expr              { $$ = unary(YY_T_NOT, $2); }
    | expr QUESTION expr COLON expr { $$ = conditional($1, $3, $5); }
    | expr IN regexps       { $$ = $3; }
    | expr IN ranges        { $$ = $3; }
    | LPAREN expr RPAREN    { $$ = $2; }
    | reference
    | INTEGER
    | REAL
    | TEXT
    | TIME                  { $$ = make_int($1.ival); }
    | TIME LPAREN RPAREN    { $$ = make_int($1.ival); }
    | DATE                  { $$ = today(); }
    | DATE LPAREN RPAREN    { $$ = today(); }
    | DATE LPAREN expr COMMA expr COMMA expr RPAREN { $$ = date3($3, $5, $7); }
    | UTC                   { $$ = now_utc(); }
    | UTC LPAREN RPAREN     { $$ = now_utc(); }
    | UTC LPAREN expr COMMA expr COMMA expr COMMA expr COMMA expr COMMA expr RPAREN {
          yy_value args[6] = {$3, $5, $7, $9, $11, $13};
          $$ = utc6(args);
      }
    | function1 LPAREN expr RPAREN { $$ = function1($1.ival, $3); }
    | function2 LPAREN expr COMMA expr RPAREN { $$ = function2($1.ival, $3, $5); }
    | ROUND LPAREN expr COMMA expr COMMA expr RPAREN { $$ = round3($3, $5, $7); }
    | FMIN LPAREN IDENT RPAREN { $$ = extreme(false, $3); }
    | FMAX LPAREN IDENT RPAREN { $$ = extreme(true, $3); }
    ;

function1: SIN | COS | TAN | SINH | COSH | TANH | ASIN | ACOS | ATAN | EXP | LOG | LOG10
         | SQRT | ABS | INT | VAL | STR | LEN | STRIP | ASC | CHR
         ;

function2: POW | EDIT | MIN | MAX | POS | RPOS
         ;

reference: IDENT args       { $$ = reference(describe($1, $2)); }
         ;

args: %empty                { $$ = yy_value{}; }
    | LPAREN subscripts last RPAREN { $$ = $2; $$.subs[$$.nsubs] = $3.ival; }
    ;

subscripts: expr            { $$ = first_subscript($1); }
          | subscripts COMMA expr {
                if ($1.nsubs >= 4) {  /* a reference carries at most four subscripts */
                    lib_yyerror("too many subscripts");
                    YYABORT;
                }
                $$ = $1;
                $$.subs[$$.nsubs++] = value_to_int($3);
            }
          ;

last: %empty                { $$ = make_int(-1); }
    | SEMICOLON expr        { $$ = make_int(value_to_int($2)); }
    ;

/* $-1 is the tested operand in front of `in`. */
regexps: REGEXP             { $$ = in_regexp(make_int(0), $-1, $1); }
       | regexps REGEXP     { $$ = in_regexp($1, $-1, $2); }
       ;

ranges: LBRACKET expr COMMA expr RBRACKET { $$ = in_range(make_int(0), $-1, $2, $4); }
      | ranges LBRACKET expr COMMA expr RBRACKET { $$ = in_range($1, $-1, $3, $5); }
      ;

%%
