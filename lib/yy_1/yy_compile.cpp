// The expression compiler: tokenizes a UXS text into the compiled token block, compiling
// the text literals that follow `in` as patterns into the block's string area.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "al_1/debug_level.h"
#include "al_1/mal.h"
#include "al_1/numbers.h"
#include "mb/uxs_compare.h"
#include "yy_1/yy_internal.h"

extern "C" {
int expr_err = 0;
}

namespace {

// A token during compilation: texts are offsets into the scratch string area.
struct ScratchToken {
    // Selects which of the other fields counts: i for integers, d for reals, offset for texts,
    // names and patterns.
    int32_t code;
    int32_t i;
    double d;
    // An offset rather than a pointer, because build() moves the strings into another block and
    // only then can form the final addresses.
    size_t offset;
};

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

bool starts_identifier(const unsigned char *p) {
    unsigned char c = *p;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') return true;
    // From 0xC0 up, Latin-1 holds letters except 0xD7 and 0xF7, the multiplication and division
    // signs.
    if (c >= 0xC0 && c != 0xD7 && c != 0xF7) return true;
    return yy::uxs_char_length(p) == 4;
}

// Since '.' and '$' continue a name, "a.b" is a single identifier, and "x$$" is one name too, not
// x followed by the value under test.
bool continues_identifier(const unsigned char *p) {
    return starts_identifier(p) || is_digit(*p) || *p == '.' || *p == '$';
}

// A digit string above 2147483647 is a real constant.
bool exceeds_int32(const unsigned char *p, const unsigned char *end) {
    while (p < end - 1 && *p == '0') ++p;
    // With leading zeros gone the length alone decides, except at ten digits, where byte order
    // equals numeric order. "0002147483648" shrinks to ten digits, compares above the limit and
    // becomes a real.
    size_t n = static_cast<size_t>(end - p);
    return n > 10 || (n == 10 && memcmp(p, "2147483647", 10) > 0);
}

class Compiler {
public:
    // Sizes the scratch area once from the text length: for n = 3 it has 40 bytes and area_limit_
    // is 39, the index of a last byte that stays NUL. The text is not copied, so it must outlive
    // the compiler.
    explicit Compiler(const unsigned char *text, size_t n)
        : text_(text), area_(8 * (n + 2), 0), area_limit_(area_.size() - 1), token_limit_(n + 1) {}

    // Tokenizes the whole text; returns 0, or 1 / 2 for the constant results.
    int run() {
        const unsigned char *p = text_;
        for (;;) {
            while (*p == ' ' || *p == '\t') ++p;
            if (*p == 0) break;
            // A '.' goes to number() only when a digit follows, as in ".5"; otherwise it falls
            // through to punctuation().
            if (is_digit(*p) || (*p == '.' && is_digit(p[1]))) {
                p = number(p);
            } else if (*p == '"') {
                const unsigned char *after = literal(p);
                if (after == nullptr) break;  // unterminated: the expression ends here
                p = after;
            } else if (starts_identifier(p)) {
                p = word(p);
            } else {
                p = punctuation(p);
            }
        }
        push(YY_T_END);
        // Two tokens mean one integer plus the end token, so " 1 " returns 2 and "0" returns 1,
        // and no block is needed. A text of blanks has only the end token and still gets a block.
        if (tokens_.size() == 2 && tokens_[0].code == YY_T_INTEGER && (tokens_[0].i == 0 || tokens_[0].i == 1))
            return tokens_[0].i == 1 ? 2 : 1;
        // An overflow still returns 0, so the caller builds a block from the shortened texts. A
        // non-null block therefore does not prove success; expr_err has to be checked as well.
        if (area_overflow_) {
            yy_message("Overflow of expression compilation save buffer");
            expr_err = -1;
        } else if (tokens_.size() > token_limit_) {
            yy_message("Overflow of expression compilation token buffer");
            expr_err = -1;
        }
        return 0;
    }

    // Copies tokens and string area into one block from alloc; null when it gives none.
    yy_expr_code *build(yy_alloc_fn alloc) const {
        size_t token_bytes = tokens_.size() * sizeof(yy_expr_token);
        // The tokens come first, then the string area, then two NULs. On a 64-bit platform "a = 5"
        // gives four tokens with the end token (64 bytes), "a" with its NUL (2) and the closing 2,
        // so 68 bytes.
        size_t size = token_bytes + used_ + 2;
        auto *block = static_cast<yy_expr_token *>(alloc(size));
        if (block == nullptr) return nullptr;
        char *strings = reinterpret_cast<char *>(block) + token_bytes;
        memcpy(strings, area_.data(), used_);
        // When the area is full, store() hands out area_limit_, which then equals used_, so this
        // NUL is the empty text such tokens point at.
        strings[used_] = 0;
        strings[used_ + 1] = 0;
        for (size_t k = 0; k < tokens_.size(); ++k) {
            const ScratchToken &t = tokens_[k];
            yy_expr_token &out = block[k];
            // Clears padding and the unused part of the union, so nothing left in the allocated
            // memory shows through.
            memset(&out, 0, sizeof out);
            out.code = t.code;
            // These pointers lead into this same block, so a bytewise copy of the block would
            // still refer to the strings of the first one.
            if (t.code == YY_T_TEXT || t.code == YY_T_IDENT || t.code == YY_T_REGEXP)
                out.value.p = strings + t.offset;
            else if (t.code == YY_T_REAL)
                out.value.d = t.d;
            else
                out.value.i = t.i;
        }
        return block;
    }

    size_t token_count() const { return tokens_.size(); }

private:
    void push(int32_t code, int32_t i = 0, double d = 0, size_t offset = 0) {
        tokens_.push_back(ScratchToken{code, i, d, offset});
    }

    // Stores bytes and a NUL in the string area; a text that does not fit is cut short.
    size_t store(const std::string &bytes) {
        size_t offset = used_;
        // One place is always kept for the NUL: with a room of 4, "abcdef" is stored as "abc" and
        // its NUL, and the area then counts as full.
        size_t room = area_limit_ > used_ ? area_limit_ - used_ : 0;
        if (bytes.size() + 1 > room) {
            area_overflow_ = true;
            if (room == 0) return area_limit_;  // the last byte of the area stays NUL
            memcpy(&area_[used_], bytes.data(), room - 1);
            area_[used_ + room - 1] = 0;
            used_ = area_limit_;
            return offset;
        }
        memcpy(&area_[used_], bytes.data(), bytes.size());
        area_[used_ + bytes.size()] = 0;
        used_ += bytes.size() + 1;
        return offset;
    }

    // Reads a real or an integer and returns the position after what it used. An exponent is
    // looked at only after a fraction, so "1e5" is the integer 1 followed by the name e5.
    const unsigned char *number(const unsigned char *p) {
        const unsigned char *q = p;
        while (is_digit(*q)) ++q;
        const unsigned char *digits_end = q;
        bool real = false;
        if (*q == '.' && is_digit(q[1])) {
            ++q;
            while (is_digit(*q)) ++q;
            real = true;
        }
        if (real && (*q == 'e' || *q == 'E')) {
            const unsigned char *r = q + 1;
            if (*r == '+' || *r == '-') ++r;
            if (is_digit(*r)) {
                while (is_digit(*r)) ++r;
                q = r;
            } else {
                // The scan then falls back to the digits before the point: "1.5e" yields the
                // integer 1, and the next round starts at ".5e", which yields '.', 5 and the name
                // e.
                real = false;  // an exponent without digits: no real constant at all
            }
        }
        if (real) {
            push(YY_T_REAL, 0, kelo_atof(std::string(p, q).c_str()));
            return q;
        }
        if (digits_end == p) {  // a '.' that starts no number
            push('.');
            return p + 1;
        }
        std::string digits(p, digits_end);
        if (exceeds_int32(p, digits_end))
            push(YY_T_REAL, 0, kelo_atof(digits.c_str()));
        else
            push(YY_T_INTEGER, yy::text_to_int(digits.c_str()));
        // Returns digits_end and not q, which may already stand behind a rejected fraction.
        return digits_end;
    }

    // A double-quoted literal; null when it is not terminated.
    const unsigned char *literal(const unsigned char *p) {
        std::string content;
        const unsigned char *q = p + 1;
        for (;;) {
            if (*q == 0) return nullptr;
            if (*q == '"') {
                // A doubled quote stands for one quote inside the text, so "a""b" has the content
                // a"b.
                if (q[1] != '"') break;
                content += '"';
                q += 2;
                continue;
            }
            // Characters are taken whole, so a later byte of a multi-byte character is not
            // mistaken for the closing quote.
            int len = yy::uxs_char_length(q);
            content.append(reinterpret_cast<const char *>(q), len);
            q += len;
        }
        // A pattern may follow `in` or another pattern, so in `$$ in "a" "b"` both literals are
        // patterns. After a comma, or after a literal that failed to compile and became a text,
        // the next one is a plain text.
        int previous = tokens_.empty() ? 0 : tokens_.back().code;
        // pattern() pushes its own token when it succeeds; on failure the same content is stored
        // as a text below.
        if ((previous == YY_T_IN || previous == YY_T_REGEXP) && pattern(content)) return q + 1;
        push(YY_T_TEXT, 0, 0, store(content));
        return q + 1;
    }

    // Compiles a pattern literal into the string area; false when it does not compile.
    bool pattern(const std::string &content) {
        // With no room left the literal falls back to store(), which records the overflow.
        if (used_ >= area_limit_) return false;
        yy_step_code *start = &area_[used_];
        yy_step_code *end = yy_expr_compile_low_level(content.c_str(), start, &area_[area_limit_], 0);
        if (end == nullptr) return false;
        size_t offset = used_;
        used_ = static_cast<size_t>(end - area_.data()) + 1;  // one spare byte after the code
        // Only the spare byte can cross the limit, since the step code itself ends at or before
        // area_limit_. Clamping keeps used_ within the bounds that store() and build() rely on.
        if (used_ > area_limit_) {
            area_overflow_ = true;
            used_ = area_limit_;
        }
        push(YY_T_REGEXP, 0, 0, offset);
        return true;
    }

    // Lowers the name before the keyword lookup, so IN and in give the same token. Only names that
    // are not keywords take space in the string area.
    const unsigned char *word(const unsigned char *p) {
        const unsigned char *q = p;
        while (continues_identifier(q)) q += yy::uxs_char_length(q);
        std::string name(p, q);
        bool ascii = true;
        for (char &ch : name) {
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
        }
        // The conversion works in place on the bytes of name, whose size stays as it is.
        if (!ascii)  // the runtime's case tables for Latin-1 and four-byte characters
            UxsStringConvertCase(reinterpret_cast<unsigned char *>(name.data()), static_cast<int>(name.size()), 0);
        int code = yy::look_keyw(name.c_str());
        if (code != 0)
            push(code);
        else
            push(YY_T_IDENT, 0, 0, store(name));
        return q;
    }

    // Pairs are tried before single characters, or "<=" would split into two tokens; "=<" is
    // accepted as the same operator. Reading p[1] is within bounds because p[0] is not the closing
    // NUL.
    const unsigned char *punctuation(const unsigned char *p) {
        unsigned char c = p[0], d = p[1];
        auto two = [&](int code) {
            push(code);
            return p + 2;
        };
        if (c == '$' && d == '$') return two(YY_T_DOLLAR);
        if (c == ':' && d == '=') return two(YY_T_ASSIGN);
        if ((c == '<' && d == '=') || (c == '=' && d == '<')) return two(YY_T_LE);
        if ((c == '>' && d == '=') || (c == '=' && d == '>')) return two(YY_T_GE);
        if ((c == '<' && d == '>') || (c == '>' && d == '<')) return two(YY_T_NE);
        int code;
        switch (c) {
            case ':':
                code = YY_T_COLON;
                break;
            case '<':
                code = YY_T_LT;
                break;
            case '>':
                code = YY_T_GT;
                break;
            case '=':
                code = YY_T_EQ;
                break;
            case '&':
                code = YY_T_AMP;
                break;
            case '(':
                code = YY_T_LPAREN;
                break;
            case ')':
                code = YY_T_RPAREN;
                break;
            case '*':
                code = YY_T_STAR;
                break;
            case '+':
                code = YY_T_PLUS;
                break;
            case ',':
                code = YY_T_COMMA;
                break;
            case '-':
                code = YY_T_MINUS;
                break;
            case '/':
                code = YY_T_SLASH;
                break;
            case ';':
                code = YY_T_SEMICOLON;
                break;
            case '?':
                code = YY_T_QUESTION;
                break;
            case '[':
                code = YY_T_LBRACKET;
                break;
            case '\\':
                code = YY_T_BACKSLASH;
                break;
            case ']':
                code = YY_T_RBRACKET;
                break;
            case '^':
                code = YY_T_CARET;
                break;
            default:
                // A byte value stays below 257, where the named token codes begin, so it cannot be
                // taken for one of them.
                code = c;
                break;  // unknown: a syntax error when evaluated
        }
        push(code);
        return p + 1;
    }

    const unsigned char *text_;
    // Never resized after construction, so the addresses passed to the pattern compiler stay
    // valid. It must be declared before area_limit_, which is initialized from its size.
    std::vector<yy_step_code> area_;
    size_t area_limit_;
    // Bytes in use, never above area_limit_.
    size_t used_ = 0;
    bool area_overflow_ = false;
    size_t token_limit_;
    std::vector<ScratchToken> tokens_;
};

}  // namespace

extern "C" yy_expr_code *yy_expr_compile(const char *text, yy_alloc_fn alloc) {
    expr_err = 0;
    if (text == nullptr) text = "";
    size_t n = strlen(text);
    if (DEBUG_LEVEL & YY_DEBUG_BIT)
        fprintf(stderr, "YY: before compile: expr_len = %d expr = '%s'\n", static_cast<int>(n + 2), text);
    yy_reset_binary_length();
    // An empty text needs no block, so alloc is not called.
    if (n == 0) return YY_EXPR_ZERO;
    try {
        Compiler compiler(reinterpret_cast<const unsigned char *>(text), n);
        int constant = compiler.run();
        if (constant == 1) return YY_EXPR_ZERO;
        if (constant == 2) return YY_EXPR_ONE;
        // Without an allocator the two constants still work, but other texts give null. A null
        // from here leaves expr_err as run() left it, possibly 0, so callers must test the pointer
        // too.
        yy_expr_code *block = alloc != nullptr ? compiler.build(alloc) : nullptr;
        if (block != nullptr && (DEBUG_LEVEL & YY_DEBUG_BIT))
            fprintf(stderr, "YY: after  compile: nr of tokens %d\n", static_cast<int>(compiler.token_count()));
        return block;
    } catch (const std::bad_alloc &) {
        // The scratch strings and vectors can throw; the exception is turned into an error code
        // here so that it does not reach C callers.
        expr_err = -1;
        return nullptr;
    }
}

extern "C" void *yy_expr_runtime_alloc(size_t size) {
    return mal_allocater(static_cast<long>(size), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO);
}

extern "C" void yy_free_express(yy_expr_code *code) {
    yy_reset_binary_length();
    // The constants are not allocations. For a real block one release is enough, because its
    // strings lie in the same memory.
    if (code == nullptr || code == YY_EXPR_ZERO || code == YY_EXPR_ONE) return;
    mal_free(code);
}
