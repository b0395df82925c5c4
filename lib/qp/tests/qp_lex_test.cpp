// The lexer: every token kind, keywords in any case, strings with doubled quotes and UXS
// characters, numbers and their exponents, continuation lines, comments and the errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qp/qp_lex.h"
#include "qp/qp_trace.h"

namespace {

// Runs texts through the lexer and compares tokens and reports as plain strings. lex() empties the
// shared list behind reported(), installs collect() as the error callback, reads tokens up to the
// end and puts the former callback back. errors() then formats what that run left in the list, so
// it has to be called after lex() and before the next one.
struct Reported {
    int line;
    std::string text;
};
std::vector<Reported> &reported() {
    static std::vector<Reported> all;
    return all;
}
void collect(int line, const char *text) { reported().push_back({line, text}); }

// The tokens of a text as "number:text" joined by blanks, the end included.
std::string lex(const std::string &text) {
    reported().clear();
    QpcErrorFn previous = qpc_set_error_callback(collect);
    // The lexer works on the caller's characters, so text has to stay alive until qpc_lex_end.
    qpc_lex_start(text.data());
    std::string out;
    // The bound turns a lexer that never delivers TK_EOF into a failed comparison instead of an
    // endless loop. It also limits a test text to 100 tokens, the end included.
    for (int guard = 0; guard < 100; ++guard) {
        int token = qp_yy_lex();
        if (!out.empty()) out += ' ';
        // tokptr describes the latest token, so its text is copied before the next call of
        // qp_yy_lex.
        out += std::to_string(token) + ":" + tokptr->text;
        if (token == TK_EOF) break;
    }
    qpc_lex_end();
    qpc_set_error_callback(previous);
    return out;
}

std::string errors() {
    std::string out;
    for (const Reported &r : reported()) out += std::to_string(r.line) + ":" + r.text + ";";
    return out;
}

TEST(QpLexTest, TokenTable) {
    struct Case {
        const char *text;
        const char *tokens;
    };
    // An expected entry is the token number, a colon and the text, so ":Name" appears as
    // "313::name". Names and keywords come out in lower case, while numbers and strings keep their
    // spelling. In the UXS string case the lead byte takes the next three bytes with it, so the
    // quote right after it belongs to the character and only the last quote closes the string.
    const Case cases[] = {
        {"", "0:END-OF-FILE"},
        {"SeLeCt select", "272:select 272:select 0:END-OF-FILE"},
        {"Pkmod001.Name", "314:pkmod001.name 0:END-OF-FILE"},
        {"t.* * t._x$1", "318:t.* 268:* 314:t._x$1 0:END-OF-FILE"},
        {"date.num date.to.num date", "309:date.num 310:date.to.num 311:date 0:END-OF-FILE"},
        {":Name :12 :_a", "313::name 313::12 313::_a 0:END-OF-FILE"},
        {"12 1.5 .5 1e5 2.5E-10 3e+1", "317:12 316:1.5 316:.5 316:1e5 316:2.5E-10 316:3e+1 0:END-OF-FILE"},
        {"'it''s' \"a\"\"b\" 'x\"y'", "315:it's 315:a\"b 315:x\"y 0:END-OF-FILE"},
        {"( ) { } + - & * / \\ [ ] , ;",
         "258:( 259:) 260:{ 261:} 265:+ 266:- 267:& 268:* 269:/ 270:\\ 329:[ 330:] 331:, 332:; 0:END-OF-FILE"},
        {"= <> != > >= < <=", "283:= 284:<> 284:<> 292:> 294:>= 296:< 298:<= 0:END-OF-FILE"},
        {"#> #>= #< #<=", "293:#> 295:#>= 297:#< 299:#<= 0:END-OF-FILE"},
        {"#a", "314:a 0:END-OF-FILE"},
        {"a|comment ( \nb", "314:a 314:b 0:END-OF-FILE"},
        {"a ? @", "314:a 314:? 314:@ 0:END-OF-FILE"},
        {"x\x9b\x01\x02\x03", "314:x 314:\x9b 314:\x01 314:\x02 314:\x03 0:END-OF-FILE"},
        {"'a\x9b'bc'", "315:a\x9b'bc 0:END-OF-FILE"},
        {"hint use index on array fetching size all first buffer ordered no hints",
         "343:hint 344:use 345:index 346:on 347:array 348:fetching 352:size 349:all 350:first 351:buffer "
         "353:ordered 354:no 355:hints 0:END-OF-FILE"},
        {"dummy", "314:dummy 0:END-OF-FILE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.tokens, lex(c.text));
        EXPECT_EQ("", errors());
    }
}

TEST(QpLexTest, LinesCountExceptContinuations) {
    EXPECT_EQ("314:a 314:b 314:c 0:END-OF-FILE", lex("a\n^b\nc ! "));
    EXPECT_EQ("2:Syntax error: '!' not expected;", errors());
    lex("a\n\n\n'open");
    EXPECT_EQ("4:Expected ' at end of string;", errors());
}

TEST(QpLexTest, Errors) {
    struct Case {
        const char *text;
        const char *tokens;
        const char *errors;
    };
    // A bad number is reported and still delivered as a token, whereas an open string yields no
    // token, just the end. The literals with a lead byte are split before "ab" because a
    // hexadecimal escape takes in all hex digits that follow it.
    const Case cases[] = {
        {"1.5e100", "316:1.5e100 0:END-OF-FILE", "1:Exponent too large;"},
        {"1e", "316:1e 0:END-OF-FILE", "1:Digit(s) expected in exponent;"},
        {"1e+ x", "316:1e+ 314:x 0:END-OF-FILE", "1:Digit(s) expected in exponent;"},
        {": a", "314:a 0:END-OF-FILE", "1:Host variable expected after ':';"},
        {"a !b", "314:a 314:b 0:END-OF-FILE", "1:Syntax error: '!' not expected;"},
        {"'abc", "0:END-OF-FILE", "1:Expected ' at end of string;"},
        {"\"ab\"\"", "0:END-OF-FILE", "1:Expected \" at end of string;"},
        // A UXS lead byte whose three bytes would reach past the end of the text.
        {"'\x9b", "0:END-OF-FILE", "1:Expected ' at end of string;"},
        {"'\x9b"
         "ab",
         "0:END-OF-FILE", "1:Expected ' at end of string;"},
        {"'\x9b"
         "abc",
         "0:END-OF-FILE", "1:Expected ' at end of string;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.tokens, lex(c.text));
        EXPECT_EQ(c.errors, errors());
    }
}

TEST(QpLexTest, UxsCharacterNeverReadsPastTheEnd) {
    // Bytes after the terminator that would close the string if the lexer read on.
    const std::string text("'\x9b\0'z'", 6);
    // The explicit length 6 keeps the bytes behind the terminator in the string. A lexer that took
    // three bytes after the lead byte regardless would swallow the terminator, the quote and the
    // z, find the last quote and deliver a string token.
    EXPECT_EQ("0:END-OF-FILE", lex(text));
    EXPECT_EQ("1:Expected ' at end of string;", errors());
}

TEST(QpLexTest, EndStaysAtTheEnd) {
    EXPECT_EQ("314:a 0:END-OF-FILE", lex("a"));
    // Calls the lexer directly, since lex() stops at the first TK_EOF and could not show that
    // further calls repeat it.
    qpc_lex_start("x");
    qp_yy_lex();
    EXPECT_EQ(TK_EOF, qp_yy_lex());
    EXPECT_EQ(TK_EOF, qp_yy_lex());
    qpc_lex_end();
}

TEST(QpLexTest, TraceBitPrintsEveryToken) {
    int saved = Qpc_debug;
    Qpc_debug = QP_TRACE_TOKENS;
    testing::internal::CaptureStderr();
    lex("select a");
    std::string trace = testing::internal::GetCapturedStderr();
    Qpc_debug = saved;
    // The token number is printed right-aligned in four places, and the end is traced like any
    // other token.
    EXPECT_EQ(" 272 -- select\n 314 -- a\n   0 -- END-OF-FILE\n", trace);
}

}  // namespace
