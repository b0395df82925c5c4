// Escape notation in both directions, key codes, bounded copying and trimming.
#include <gtest/gtest.h>

#include <string>

#include "al_1/strcopy.h"
#include "al_1/strescape.h"

namespace {

// Checks the escape conversions, digit readers, key codes, bounded copy and trimming by tables of
// input and expected output. Made pairs the count returned by make_string_filtered with the bytes
// it stored, because a count of 0 alone does not tell an empty text from one with a broken end.
// Output buffers are filled with 'X' beforehand where a test has to see that nothing was written
// past a limit. The cases share no state, so rows can be added or reordered freely.
struct Made {
    int result;
    std::string bytes;
};

// With a positive count exactly that many bytes are taken, so an embedded NUL survives; otherwise
// the buffer is read up to its NUL, which shows what was stored although the count is 0.
Made made(const char *text, int keep = 0) {
    char out[256];
    int n = make_string_filtered(text, out, keep);
    return {n, std::string(out, static_cast<size_t>(n > 0 ? n : static_cast<int>(strlen(out))))};
}

TEST(MakeString, Escapes) {
    // Digits after a backslash are decimal, with a leading 0 octal and with 0x hexadecimal, and
    // the number of digits is limited: \65 is 'A', \065 is octal 65 = 53 = '5', \1234 is 123 = '{'
    // followed by a plain '4'. Values above 255 wrap, so \300 becomes 300 - 256 = 44.
    struct Case {
        const char *text;
        std::string bytes;
    } cases[] = {
        {"a\\tb", "a\tb"},
        {"^A", "\x01"},
        {"\\65", "A"},
        {"\\065", "5"},
        {"\\0x41", "A"},
        {"\\0X4a", "J"},
        {"\\B\\T\\N\\V\\F\\R", "\b\t\n\v\f\r"},
        {"\\e\\E\\s\\S", "\x1b\x1b  "},
        {"\\\\", "\\"},
        {"\\^", "^"},
        {"\\q", "q"},
        {"\\300", std::string(1, static_cast<char>(300 % 256))},
        {"\\1234", "{4"},
        {"\\0101", "A"},
        {"\\0777", std::string(1, static_cast<char>(0777 % 256))},
        {"^[", "\x1b"},
        {"\\0x414", "A4"},
        {"plain", "plain"},
        {"\x9b\x41\x42\x43z", "\x9b\x41\x42\x43z"},
    };
    for (const Case &c : cases) {
        Made m = made(c.text);
        EXPECT_EQ(m.bytes, c.bytes) << c.text;
        EXPECT_EQ(m.result, static_cast<int>(c.bytes.size())) << c.text;
    }
}

TEST(MakeString, EndsOfText) {
    char out[32];
    EXPECT_EQ(make_string("ab\\", out), 0) << "a single backslash at the end";
    EXPECT_STREQ(out, "ab") << "what came before is kept";
    EXPECT_EQ(make_string("x^", out), 0);
    EXPECT_STREQ(out, "x");
    EXPECT_EQ(make_string("ok\x9b\x41", out), 2) << "a cut UXS character ends the text";
    EXPECT_STREQ(out, "ok");
    EXPECT_EQ(make_string("", out), 0);
    EXPECT_STREQ(out, "");
}

TEST(MakeString, FilteredKeepsReadableForms) {
    // With keep set, a value of 0 comes out as the two characters \0 and a doubled backslash stays
    // doubled, so the result can be handled as ordinary C text. Both ^@ and ^` give 0, as the low
    // five bits of '@' (0x40) and '`' (0x60) are zero.
    struct Case {
        const char *text;
        int keep;
        std::string bytes;
    } cases[] = {
        {"a\\\\b", 1, "a\\\\b"},
        {"a\\\\b", 0, "a\\b"},
        {"\\0", 1, "\\0"},
        {"\\0x00", 1, "\\0"},
        {"\\0", 0, std::string(1, '\0')},
        {"\\t", 1, "\t"},
        // A control-character escape of the value 0 is kept readable the same way.
        {"a^@b", 1, "a\\0b"},
        {"^`", 1, "\\0"},
        {"a^@b", 0, std::string("a\0b", 3)},
        {"^A", 1, "\x01"},
    };
    for (const Case &c : cases) {
        char out[32];
        int n = make_string_filtered(c.text, out, c.keep);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.bytes) << c.text << " keep " << c.keep;
    }
}

TEST(Digits, ReadAtMostNAndMoveTheCursor) {
    // The number stops at n digits or at the first character that is no digit of the base: octal
    // "778" gives 077 and leaves the cursor on '8'. No digit at all gives 0 and an unmoved cursor.
    struct Case {
        int (*fn)(const char **, int);
        const char *text;
        int n;
        int value;
        int used;
    } cases[] = {
        {dec, "12345", 3, 123, 3},    {dec, "9x", 3, 9, 1},    {dec, "x", 3, 0, 0}, {hex, "fFz", 4, 255, 2},
        {hex, "1a2b3", 4, 0x1a2b, 4}, {oct, "778", 3, 077, 2}, {oct, "8", 3, 0, 0}, {dec, "", 2, 0, 0},
    };
    for (const Case &c : cases) {
        const char *cursor = c.text;
        EXPECT_EQ(c.fn(&cursor, c.n), c.value) << c.text;
        EXPECT_EQ(cursor - c.text, c.used) << c.text;
    }
}

TEST(ToAscii, Modes) {
    // In these modes the last two digits are the base of numeric escapes and the hundreds choose
    // what stays as it is. Byte 0xc8 is \0xc8 in mode 16, \200 in mode 110 and \0310 in mode 8;
    // the blank becomes \s in modes 8 and 16 but stays a blank in 110.
    struct Case {
        const char *text;
        int mode;
        const char *expected;
    } cases[] = {
        {"\t \xc8", 16, "\\t\\s\\0xc8"},
        {"\t \xc8", 110, "\\t \\200"},
        {"\t \xc8", 8, "\\t\\s\\0310"},
        {"\b\n\v\f\r\x1b", 16, "\\b\\n\\v\\f\\r\\e"},
        {"a\\b^c", 16, "a\\\\b\\^c"},
        {"\x01\x1f", 16, "^A^_"},
        {"\x7f", 10, "\\127"},
        {"\x9b\x41\x42\x43", 16, "\\0x9bABC"},
        {"\x9b\x41\x42\x43!", 216, "\x9b\x41\x42\x43!"},
        {"\x9b\x41", 216, ""},
        {"\x80\x9a\x9c\xe9\x7f", 310, "\\128\\154\x9c\xe9\x7f"},
        {"\x80\xe9", 210, "\\128\\233"},
    };
    for (const Case &c : cases) {
        char out[64];
        int n = to_ascii(c.text, out, c.mode);
        EXPECT_STREQ(out, c.expected) << c.mode;
        EXPECT_EQ(n, static_cast<int>(strlen(c.expected))) << c.mode;
    }
}

TEST(ToAscii, Limits) {
    char out[16];
    memset(out, 'X', sizeof out);
    // The last two arguments limit the bytes read and the room for output; -1 leaves that side
    // without a limit.
    EXPECT_EQ(to_ascii_len("abcdef", out, 16, 3, -1), 3);
    EXPECT_STREQ(out, "abc");
    memset(out, 'X', sizeof out);
    EXPECT_EQ(to_ascii_len("ab\tc", out, 16, -1, 3), 2) << "an escape that does not fit ends the output";
    EXPECT_STREQ(out, "ab");
    memset(out, 'X', sizeof out);
    EXPECT_EQ(to_ascii_len("abcd", out, 16, -1, 4), 4);
    EXPECT_EQ(out[4], 'X') << "no room for the terminator: none written";
    EXPECT_EQ(to_ascii_len("ab\0cd", out, 16, 5, 10), 2) << "stops at a NUL";
    EXPECT_STREQ(unctrl_str("\x01\xff "), "^A\\0377 ");
    // Each byte 1 becomes the two characters ^A, so 9000 of them would need 18000.
    std::string big(9000, '\x01');
    EXPECT_EQ(strlen(unctrl_str(big.c_str())), 8192u) << "bounded by the static buffer";
}

TEST(MakeAscii16, KeyNotations) {
    // Numbers keep their low 16 bits, so 99999 becomes 34463. Function keys f1 to f20 are 1024 to
    // 1043 and F1 to F20 follow from 1044; a number outside 1 to 20 leaves just the letter 'f'. A
    // leading ~ adds 0x800.
    struct Case {
        const char *text;
        int code;
    } cases[] = {
        {"\\e", 27},
        {"\\E", 27},
        {"\\\\", '\\'},
        {"\\^", '^'},
        {"\\b", 8},
        {"\\f", 12},
        {"\\n", 10},
        {"\\r", 13},
        {"\\s", 32},
        {"\\t", 9},
        {"\\v", 11},
        {"\\65535", 65535},
        {"\\99999", 99999 & 0xFFFF},
        {"\\0777777", 0777777 & 0xFFFF},
        {"\\0177777", 0177777},
        {"\\0x1F2e", 0x1f2e},
        {"\\q", 0},
        {"^A", 1},
        {"~a", 0x800 + 'a'},
        {"~f1", 0x800 + 1024},
        {"f1", 1024},
        {"f20", 1043},
        {"F1", 1044},
        {"F20", 1063},
        {"f21", 'f'},
        {"f0", 'f'},
        {"fx", 'f'},
        {"f", 'f'},
        {"x", 'x'},
        {"", 0},
        {"\\N", 0},
        {"^", '^'},
    };
    for (const Case &c : cases) EXPECT_EQ(make_ascii16(c.text), c.code) << c.text;
}

TEST(NCopyStr, Bounds) {
    // The returned position is behind the last byte written, the terminator included: three
    // characters with a terminator give 4, without one 3.
    struct Case {
        const char *text;
        int n;
        int terminate;
        const char *copied;
        int end;  // returned position from the start of out
    } cases[] = {
        {"abcdef", 3, 1, "abc", 4}, {"abcdef", 3, 0, "abc", 3}, {"ab", 5, 0, "ab", 2},
        {"ab", 5, 1, "ab", 3},      {"", 2, 0, "", 0},          {"abc", 0, 1, "", 1},
    };
    for (const Case &c : cases) {
        char out[16];
        memset(out, 'X', sizeof out);
        char *end = ncopystr(out, c.text, c.n, c.terminate);
        EXPECT_EQ(end - out, c.end) << c.text << " " << c.n << " " << c.terminate;
        EXPECT_EQ(std::string(out, strlen(c.copied)), c.copied);
        if (c.terminate) {
            EXPECT_EQ(out[strlen(c.copied)], '\0');
        } else if (c.n <= static_cast<int>(strlen(c.text))) {
            EXPECT_EQ(out[c.n], 'X') << "nothing past n";
        }
    }
}

TEST(Strip, TrailingBlanksAndWhitespace) {
    struct Case {
        const char *text;
        const char *blanks_stripped;
        const char *whitespace_stripped;
    } cases[] = {
        {"ab  ", "ab", "ab"}, {"ab \t\n", "ab \t\n", "ab"}, {"  ", "", ""},
        {"", "", ""},         {" a b ", " a b", " a b"},    {"x\r\v\f ", "x\r\v\f", "x"},
    };
    for (const Case &c : cases) {
        // Each function gets a writable copy of its own, so one cannot profit from what the other
        // has already cut.
        std::string a = c.text, b = c.text;
        EXPECT_STREQ(strip(a.data()), c.blanks_stripped);
        EXPECT_STREQ(strip_whitespace(b.data()), c.whitespace_stripped);
    }
}

}  // namespace
