// The lexer of the classic query language: reads the statement text in place and makes a
// token record per identifier, host variable and constant under its own allocation id.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "al_1/mal.h"
#include "qp_lex.h"
#include "qp_trace.h"

// Cuts a statement text into tokens for the grammar, one per call. qpc_lex_start sets the cursor
// and line, qp_yy_lex skips blanks and lets the next character choose a reader, and qpc_lex_end
// releases what was allocated. Keywords, punctuation and operators are static records, while
// names, host variables and constants are allocated under lex_mal_id. The cursor, line and tokptr
// are globals, so only one statement can be read at a time.
QpcLexState qpc_lex;
const QpToken *tokptr;

namespace {

constexpr long kLexBlock = 10240;
constexpr unsigned char kUxsLead = 0x9B;  // a four-byte UXS character: lead and three bytes

// Zero until the first token is allocated; qpc_lex_end resets the id but keeps its number, so
// later statements use it again.
MalId lex_mal_id;

const QpToken s_eof = {TK_EOF, "END-OF-FILE"};

struct Punct {
    char c;
    QpToken token;
};
constexpr Punct kSingles[] = {
    {'(', {TK_LP, "("}},  {')', {TK_RP, ")"}},  {'{', {TK_LB, "{"}},  {'}', {TK_RB, "}"}},    {'+', {TK_ADD, "+"}},
    {'-', {TK_SUB, "-"}}, {'&', {TK_CAT, "&"}}, {'*', {TK_MUL, "*"}}, {'/', {TK_DIV, "/"}},   {'\\', {TK_MOD, "\\"}},
    {'=', {TK_EQ, "="}},  {'[', {TK_LS, "["}},  {']', {TK_RS, "]"}},  {',', {TK_COMMA, ","}}, {';', {TK_SEMICOL, ";"}},
};
const QpToken s_ne = {TK_NE, "<>"};
const QpToken s_gt = {TK_GT, ">"};
const QpToken s_ge = {TK_GE, ">="};
const QpToken s_lt = {TK_LT, "<"};
const QpToken s_le = {TK_LE, "<="};
const QpToken s_c_gt = {TK_C_GT, "#>"};
const QpToken s_c_ge = {TK_C_GE, "#>="};
const QpToken s_c_lt = {TK_C_LT, "#<"};
const QpToken s_c_le = {TK_C_LE, "#<="};

bool word_char(unsigned char c) { return isalnum(c) || c == '_' || c == '$' || c == '.'; }

// A token made for this occurrence, its text copied.
const QpToken *qpc_make_symbol(int token, const std::string &text) {
    if (lex_mal_id == 0) lex_mal_id = mal_reserve_id(0, kLexBlock, nullptr, "qpc_parse: %-30.30s", qpc_lex.cursor);
    auto *t = static_cast<QpToken *>(mal_allocater(sizeof(QpToken), MAL_ID, lex_mal_id));
    t->token = token;
    t->text = mal_strsave(text.c_str(), MAL_ID, lex_mal_id);
    return t;
}

// Blanks, continuation lines and comments.
void skip_space() {
    const char *&p = qpc_lex.cursor;
    for (;;) {
        if (*p == ' ' || *p == '\t' || *p == '\r') {
            ++p;
        } else if (*p == '\n') {
            // A newline followed by '^' continues the line: both characters are skipped and the
            // line number stays.
            if (p[1] == '^') {
                p += 2;
            } else {
                Qpc_error_line = ++qpc_lex.line;
                ++p;
            }
        } else if (*p == '|') {
            while (*p != '\0' && *p != '\n') ++p;
        } else {
            return;
        }
    }
}

// A word after its first character (letters lowered); a ".*" after a dot ends it.
const QpToken *read_word(std::string text) {
    const char *&p = qpc_lex.cursor;
    // The star is taken only right after a dot: "t.*" becomes one TK_TABLESTAR, while "a*b" stops
    // at the star, which is then read as TK_MUL.
    while (word_char(static_cast<unsigned char>(*p)) || (*p == '*' && !text.empty() && text.back() == '.')) {
        char c = static_cast<char>(tolower(static_cast<unsigned char>(*p++)));
        text += c;
        if (c == '*') break;
    }
    if (const QpToken *k = qpc_keyword(text.c_str())) return k;
    // The colon is part of the text, so ":select" is a host variable and does not match the
    // keyword.
    if (text[0] == ':') return qpc_make_symbol(TK_HOSTVAR, text);
    return qpc_make_symbol(text.back() == '*' ? TK_TABLESTAR : TK_IDENT, text);
}

// Collects the digits as text without converting them. A dot or an exponent makes the constant
// real: "12" is TK_INTEGER, while "12.", ".5" and "1e3" are TK_REAL.
const QpToken *read_number() {
    const char *&p = qpc_lex.cursor;
    std::string text;
    bool real = false;
    while (isdigit(static_cast<unsigned char>(*p))) text += *p++;
    if (*p == '.') {
        real = true;
        text += *p++;
        while (isdigit(static_cast<unsigned char>(*p))) text += *p++;
    }
    if (*p == 'e' || *p == 'E') {
        real = true;
        text += *p++;
        if (*p == '+' || *p == '-') text += *p++;
        int digits = 0;
        while (isdigit(static_cast<unsigned char>(*p))) {
            text += *p++;
            ++digits;
        }
        if (digits == 0) sql_error("Digit(s) expected in exponent");
        // Counts digits, not the value, so "1e005" is reported just as "1e100" is.
        if (digits > 2) sql_error("Exponent too large");
    }
    return qpc_make_symbol(real ? TK_REAL : TK_INTEGER, text);
}

const QpToken *read_hostvar() {
    const char *&p = qpc_lex.cursor;
    ++p;
    unsigned char c = static_cast<unsigned char>(*p);
    if (isalpha(c) || c == '_') return read_word(":");
    if (!isdigit(c)) {
        sql_error("Host variable expected after ':'");
        // The cursor is already past the colon, so next_token carries on with the character after
        // it.
        return nullptr;
    }
    std::string text = ":";
    while (isdigit(static_cast<unsigned char>(*p))) text += *p++;
    return qpc_make_symbol(TK_HOSTVAR, text);
}

// A quoted string; a four-byte UXS character is copied whole, and never past the end.
const QpToken *read_string() {
    const char *&p = qpc_lex.cursor;
    char quote = *p++;
    std::string text;
    for (;;) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\0') break;
        // Tested before the quote, so that a byte of the character that equals the quote does not
        // end the string.
        if (c == kUxsLead) {
            if (p[1] == '\0' || p[2] == '\0' || p[3] == '\0') break;
            text.append(p, 4);
            p += 4;
        } else if (c == static_cast<unsigned char>(quote)) {
            // A doubled quote stands for one: 'it''s' gives it's. The other kind of quote is
            // ordinary text.
            if (p[1] != quote) {
                ++p;
                return qpc_make_symbol(TK_STRING, text);
            }
            text += quote;
            p += 2;
        } else {
            text += *p++;
        }
    }
    // Moves to the terminating NUL, so the next call also finds the end of the text.
    p += strlen(p);
    sql_error("Expected %c at end of string", quote);
    return &s_eof;
}

// Operators of more than one character and single characters; null when nothing is returned.
const QpToken *read_operator() {
    const char *&p = qpc_lex.cursor;
    // The character is consumed first, so even a null return moves the cursor on and next_token
    // cannot loop in place.
    char c = *p++;
    switch (c) {
        case '!':
            if (*p == '=') {
                ++p;
                return &s_ne;
            }
            sql_error("Syntax error: '%c' not expected", c);
            return nullptr;
        case '<':
            if (*p == '=') return ++p, &s_le;
            if (*p == '>') return ++p, &s_ne;
            return &s_lt;
        case '>':
            if (*p == '=') return ++p, &s_ge;
            return &s_gt;
        case '#':
            // A '#' without '<' or '>' after it is passed over without a report.
            if (*p != '<' && *p != '>') return nullptr;
            if (*p++ == '<') return *p == '=' ? (++p, &s_c_le) : &s_c_lt;
            return *p == '=' ? (++p, &s_c_ge) : &s_c_gt;
        default:
            break;
    }
    for (const Punct &s : kSingles)
        if (s.c == c) return &s.token;
    // A character with no entry becomes a one-character TK_IDENT, which leaves it to the grammar.
    return qpc_make_symbol(TK_IDENT, std::string(1, c));
}

const QpToken *next_token() {
    for (;;) {
        skip_space();
        const char *p = qpc_lex.cursor;
        unsigned char c = static_cast<unsigned char>(*p);
        const QpToken *t;
        if (c == '\0') {
            t = &s_eof;
        } else if (c == ':') {
            t = read_hostvar();
        } else if (isalpha(c) || c == '_') {
            ++qpc_lex.cursor;
            // read_word lowers only what it reads itself, so the first letter is lowered here.
            t = read_word(std::string(1, static_cast<char>(tolower(c))));
        } else if (isdigit(c) || (c == '.' && isdigit(static_cast<unsigned char>(p[1])))) {
            // A dot starts a number only before a digit; otherwise it goes to read_operator.
            t = read_number();
        } else if (c == '\'' || c == '"') {
            t = read_string();
        } else {
            t = read_operator();
        }
        if (t != nullptr) return t;
    }
}

}  // namespace

void qpc_lex_start(const char *text) {
    // Must come before the first token is read, since read_word searches the keyword table.
    init_symtab();
    qpc_lex.cursor = text;
    qpc_lex.line = Qpc_error_line = 1;
    tokptr = nullptr;
}

void qpc_lex_end(void) {
    if (lex_mal_id != 0) mal_reset_id(lex_mal_id);
    tokptr = nullptr;
}

int qp_yy_lex(void) {
    // next_token goes round again on null, so tokptr is set whenever this returns.
    tokptr = next_token();
    if (Qpc_debug & QP_TRACE_TOKENS) fprintf(stderr, "%4d -- %s\n", tokptr->token, tokptr->text);
    return tokptr->token;
}
