// SQLString: capacity slack, reallocation threshold, equality, Print and embedded NULs.
#include "sql/Common/SQLString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Capacity is the length asked for plus ten: "abc" gives 3 + 10 = 13, and the constructor that
// takes a size of 20 gives 30 while the text stays empty. A concatenation follows the same rule
// for its joined length, 2 + 3 + 10 = 15.
TEST(SQLString, ConstructorsReserveTenBytesOfSlack) {
    struct Case {
        SQLString value;
        unsigned length;
        unsigned capacity;
    };
    const Case cases[] = {
        {SQLString(), 0, 10},
        {SQLString("abc"), 3, 13},
        {SQLString("a\0b", 3), 3, 13},
        {SQLString(20u), 0, 30},
        {SQLString("abc") + SQLString(""), 3, 13},
        {SQLString("ab") + SQLString("cde"), 5, 15},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.value.Length(), c.length);
        EXPECT_EQ(c.value.Capacity(), c.capacity);
        // The terminator stands at the index given by the length, also behind a text with a NUL
        // inside such as "a\0b".
        EXPECT_EQ(c.value.GetString()[c.length], '\0');
    }
}

// The comparison is against the joined length, and a new buffer again gets ten bytes of slack: 13
// + 10 = 23.
TEST(SQLString, AppendReallocatesWhenNewLengthReachesCapacity) {
    SQLString s("abc");           // capacity 13
    s += SQLString("123456789");  // 12 < 13: fits
    EXPECT_EQ(s.Capacity(), 13u);
    SQLString t("abc");
    t += SQLString("1234567890");  // 13 >= 13: grows to 23
    EXPECT_EQ(t.Capacity(), 23u);
    EXPECT_STREQ(t.GetString(), "abc1234567890");
}

// Source and target share one buffer here, and 12 is below the capacity of 16, so nothing is
// reallocated. A copy that ran until it met the terminator would overwrite that terminator and not
// stop.
TEST(SQLString, AppendToItselfDoublesTheText) {
    SQLString s("abcdef");
    s += s;
    EXPECT_STREQ(s.GetString(), "abcdefabcdef");
}

TEST(SQLString, AssignmentKeepsBufferWhenItFitsAndHandlesSelf) {
    SQLString s("a long enough text");
    // The text has 18 characters, so the capacity is 28, and a shorter value leaves it at 28.
    const unsigned capacity = s.Capacity();
    s = SQLString("short");
    EXPECT_EQ(s.Capacity(), capacity);
    EXPECT_STREQ(s.GetString(), "short");
    const SQLString &alias = s;
    // Source and target are the same object; clearing the target before copying would lose the
    // text.
    s = alias;
    EXPECT_STREQ(s.GetString(), "short");
}

TEST(SQLString, CopyKeepsEveryByteOfATextWithAnEmbeddedNul) {
    SQLString original("ab\0cd", 5);
    SQLString copy(original);
    ASSERT_EQ(copy.Length(), 5u);
    // The bytes are compared by count, since a string comparison would stop at the NUL after "ab".
    EXPECT_EQ(std::memcmp(copy.GetString(), "ab\0cd", 5), 0);
    EXPECT_TRUE(copy == original);
}

// Trailing blanks count here: "ab " differs from "ab", unlike in SQLRuntime::EqualWithPadding.
TEST(SQLString, EqualityComparesLengthAndBytes) {
    struct Case {
        const char *a;
        const char *b;
        bool equal;
    };
    const Case cases[] = {
        {"ab", "abc", false}, {"", "", true}, {"abc", "abc", true}, {"abc", "abd", false}, {"ab ", "ab", false}};
    for (const auto &c : cases) EXPECT_EQ(SQLString(c.a) == SQLString(c.b), c.equal) << c.a << "|" << c.b;
}

// The size includes the terminator, so 4 leaves room for three characters. The buffer is filled
// with 'x' first so that a missing terminator would show.
TEST(SQLString, PrintCutsToBufferAndAlwaysTerminates) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    SQLString("abcdef").Print(buffer, 4);
    EXPECT_STREQ(buffer, "abc");
    SQLString("ab").Print(buffer, 8, SQLString::Ebcdic);
    EXPECT_STREQ(buffer, "ab");
}

// A cut never splits a four-byte character: the text ends before one that does not fit.
TEST(SQLString, PrintCutsBeforeACharacterThatDoesNotFitWhole) {
    // The text takes 1 + 4 + 1 + 4 = 10 bytes. Size 5 leaves four bytes for text, one too few for
    // "a" and the first long character; size 6 is enough. Size 10 leaves nine, one short of the
    // last character, so the text ends after 'z'.
    const std::string text = "a\x9b\xbc\xc1\xacz\x9b!'%";  // a, a UTF-T form, z, a classic form
    const struct {
        unsigned size;
        const char *printed;
    } cases[] = {{2, "a"},
                 {3, "a"},
                 {5, "a"},
                 {6, "a\x9b\xbc\xc1\xac"},
                 {7, "a\x9b\xbc\xc1\xacz"},
                 {10, "a\x9b\xbc\xc1\xacz"},
                 {11, "a\x9b\xbc\xc1\xacz\x9b!'%"},
                 {20, "a\x9b\xbc\xc1\xacz\x9b!'%"}};
    for (const auto &c : cases) {
        char buffer[20];
        SQLString(text.c_str()).Print(buffer, c.size);
        EXPECT_STREQ(buffer, c.printed) << c.size;
    }
}

TEST(SQLString, HashIsTheCrcOfTheText) {
    // 0xCBF43926 is the well-known CRC-32 check value for the digits 1 to 9.
    EXPECT_EQ(SQLString("123456789").Hash(), 0xCBF43926u);
    EXPECT_EQ(SQLString("").Hash(), 0u);
}
