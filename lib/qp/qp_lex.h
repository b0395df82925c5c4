// The hand-written lexer of the classic query language: tokens, the keyword symbol table
// and the cursor over the statement text.
#pragma once

#include <cstdint>

// Token numbers shared with the grammar.
enum QpTokenNr : int32_t {
    TK_EOF = 0,
    TK_LP = 258,
    TK_RP = 259,
    TK_LB = 260,
    TK_RB = 261,
    TK_OR = 262,
    TK_AND = 263,
    TK_NOT = 264,
    TK_ADD = 265,
    TK_SUB = 266,
    TK_CAT = 267,
    TK_MUL = 268,
    TK_DIV = 269,
    TK_MOD = 270,
    TK_SELECT = 272,
    TK_UPDATE = 273,
    TK_DELETE = 274,
    TK_FROM = 275,
    TK_WHERE = 276,
    TK_GROUP = 277,
    TK_BY = 278,
    TK_HAVING = 279,
    TK_ORDER = 280,
    TK_ASC = 281,
    TK_DESC = 282,
    TK_EQ = 283,
    TK_NE = 284,
    TK_BETWEEN = 285,
    TK_INRANGE = 286,
    TK_ALIKE = 287,
    TK_ESCAPE = 288,
    TK_LIKE = 289,
    TK_IN = 290,
    TK_EXISTS = 291,
    TK_GT = 292,
    TK_C_GT = 293,
    TK_GE = 294,
    TK_C_GE = 295,
    TK_LT = 296,
    TK_C_LT = 297,
    TK_LE = 298,
    TK_C_LE = 299,
    TK_REFERRED = 300,
    TK_REFERS = 301,
    TK_TO = 302,
    TK_PATH = 303,
    TK_UNREF = 304,
    TK_SKIP = 305,
    TK_CLEAR = 306,
    TK_SETUNREF = 307,
    TK_CLEARUNREF = 308,
    TK_DATE_NUM = 309,
    TK_DATE_TO_NUM = 310,
    TK_DATE = 311,
    TK_EMPTY = 312,
    TK_HOSTVAR = 313,
    TK_IDENT = 314,
    TK_STRING = 315,
    TK_REAL = 316,
    TK_INTEGER = 317,
    TK_TABLESTAR = 318,
    TK_TIMESTAMP = 319,
    TK_CURRENT_DATE = 320,
    TK_CURRENT_TIMESTAMP = 321,
    TK_COUNT = 322,
    TK_MAX = 323,
    TK_MIN = 324,
    TK_AVG = 325,
    TK_SUM = 326,
    TK_FOR = 327,
    TK_USING = 328,
    TK_LS = 329,
    TK_RS = 330,
    TK_COMMA = 331,
    TK_SEMICOL = 332,
    TK_AS = 333,
    TK_PREPARED = 334,
    TK_SET = 335,
    TK_WITH = 336,
    TK_ROWS = 337,
    TK_RETRY = 338,
    TK_REPEAT = 339,
    TK_LAST = 340,
    TK_ROW = 341,
    TK_EOL = 342,
    TK_HINT = 343,
    TK_USE = 344,
    TK_INDEX = 345,
    TK_ON = 346,
    TK_ARRAY = 347,
    TK_FETCHING = 348,
    TK_ALL = 349,
    TK_FIRST = 350,
    TK_BUFFER = 351,
    TK_SIZE = 352,
    TK_ORDERED = 353,
    TK_NO = 354,
    TK_HINTS = 355,
};

struct QpToken {
    int32_t token;
    const char *text;
};

// The cursor and the line number (from 1) of the statement being read.
struct QpcLexState {
    const char *cursor;
    int line;
};

extern QpcLexState qpc_lex;
// The last token returned.
extern const QpToken *tokptr;

// Loads the keywords into the symbol table and fills the operator table, once.
void init_symtab(void);
// The keyword record of a lowered word, or null.
const QpToken *qpc_keyword(const char *word);
// Starts reading a statement text, which must stay until the statement is parsed.
void qpc_lex_start(const char *text);
// Releases the tokens of the statement.
void qpc_lex_end(void);
// The next token's number; tokptr holds its record, valid until qpc_lex_end.
int qp_yy_lex(void);
