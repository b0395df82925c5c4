// Walking UXS strings: characters of one and four bytes, broken four-byte characters,
// limits, and the conversions to and from wide strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mb/uxs.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Collects reports instead of letting them reach standard error.
class UxsStrings : public testing::Test {
protected:
    // The list is static and outlives each test, so it must be emptied before the handler is
    // installed. The handler captures nothing and reaches the list through reports().
    void SetUp() override {
        reports().clear();
        uxs_set_error_handler([](int flags, const char *message) { reports().push_back({flags, message}); });
    }
    // The handler stays installed beyond the fixture object, so it has to be taken out here.
    void TearDown() override { uxs_set_error_handler(nullptr); }

    struct Report {
        int flags;
        // A copy, so the text stays readable after the handler has returned.
        std::string message;
    };
    static std::vector<Report> &reports() {
        static std::vector<Report> r;
        return r;
    }
    // Appends the terminator, so comparing whole vectors checks the closing zero too.
    static Bytes z(std::initializer_list<unsigned char> bytes) {
        Bytes b(bytes);
        b.push_back(0);
        return b;
    }
};

constexpr unsigned char L = UXS_LEAD_BYTE;

TEST_F(UxsStrings, CountsCharacters) {
    struct Case {
        Bytes text;
        int n;
        int count;
        int reportedCode;  // -1: none
    };
    // The limit n counts bytes, the result characters. With n = 3 the four-byte character lacks
    // its last byte, giving count 0 and code 39; with n = 4 it is whole. High bytes other than the
    // lead byte count one each.
    const Case cases[] = {
        {z({'a', 'b', 'c'}), 32767, 3, -1},
        {z({'A', L, 'x', 'y', 'z', 'B'}), 32767, 3, -1},
        {z({'A', L, 'x'}), 3, 1, 39},      // cut off by the limit
        {z({'A', L, 'x'}), 32767, 1, 39},  // cut off by the terminator
        {z({L, 'a', 'b', 'c'}), 3, 0, 39},
        {z({L, 'a', 'b', 'c'}), 4, 1, -1},
        {z({0x80, 0x8B, 0x9C, 0xFF}), 32767, 4, -1},
        {z({'a', 'b'}), 0, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text) + " n=" + std::to_string(c.n));
        reports().clear();
        // A value no case expects, so a code left by the previous case cannot pass for a new one.
        uxs_errno = -1;
        EXPECT_EQ(UXSmblen_n(c.text.data(), c.n), c.count);
        if (c.reportedCode < 0) {
            EXPECT_TRUE(reports().empty());
        } else {
            // Must stop the test here, since reports()[0] below needs an element.
            ASSERT_EQ(reports().size(), 1u);
            EXPECT_EQ(uxs_errno, c.reportedCode);
            EXPECT_EQ(reports()[0].flags, UXS_ERROR_WARNING);
            EXPECT_EQ(reports()[0].message,
                      "(Unknown locale) *** Error in UXSmblen_n:\nPartial multibyte character at end of string\n");
        }
    }
}

TEST_F(UxsStrings, NextAndWideValue) {
    Bytes text = z({'A', L, 0xBC, 0x81, 0x82, 'B'});
    const unsigned char *p = text.data();
    EXPECT_EQ(UXSmbs2wc(p), 'A');
    p = UXSmbnext(p);
    // The lead byte ends up in the top eight bits: 9B, BC, 81, 82 become 0x9BBC8182.
    EXPECT_EQ(UXSmbs2wc(p), 0x9BBC8182u);
    p = UXSmbnext(p);
    EXPECT_EQ(*p, 'B');
    p = UXSmbnext(p);
    // p stands on the terminator now. Stepping from there gives null without a report, unlike the
    // broken character below.
    EXPECT_EQ(UXSmbnext(p), nullptr);
    EXPECT_TRUE(reports().empty());

    // The zero in third place breaks the character, and the 'c' behind it must not complete it.
    // Both calls report, so index 1 belongs to UXSmbnext.
    Bytes broken = z({L, 'a', 0, 'c'});
    EXPECT_EQ(UXSmbs2wc(broken.data()), 0u);
    EXPECT_EQ(uxs_errno, 40);
    EXPECT_EQ(UXSmbnext(broken.data()), nullptr);
    ASSERT_EQ(reports().size(), 2u);
    EXPECT_NE(reports()[1].message.find("UXSmbnext"), std::string::npos);
}

TEST_F(UxsStrings, ToWideAndBack) {
    Bytes text = z({'A', L, 'x', 'y', 'z', 'B'});
    UxsWideChar wide[8];
    EXPECT_EQ(UXSmbs2wcs(wide, text.data()), 3);
    EXPECT_EQ(wide[0], 'A');
    EXPECT_EQ(wide[1], 0x9B78797Au);
    EXPECT_EQ(wide[3], 0u);
    EXPECT_EQ(UXSwclen(wide), 3);
    // 1 + 4 + 1 bytes; the terminator is left out of the count, as in the other conversions here.
    EXPECT_EQ(UXSwcs_bytes(wide), 6);
    unsigned char back[16];
    EXPECT_EQ(UXSwcs2mbs(back, wide), 6);
    // Seven bytes, because the terminator behind the six is compared as well.
    EXPECT_EQ(Bytes(back, back + 7), text);

    // This limit counts characters without the terminator: after two, a zero is still written to
    // wide[2], so the target needs n + 1 places.
    EXPECT_EQ(UXSmbs2wcs_n(wide, text.data(), 2), 2);
    EXPECT_EQ(wide[2], 0u);
    // A broken four-byte character ends the string; no byte behind its zero is read.
    Bytes broken = z({'A', L, 'x', 0, 'B'});
    EXPECT_EQ(UXSmbs2wcs(wide, broken.data()), 1);
}

TEST_F(UxsStrings, BoundedToWide) {
    Bytes text = z({'A', L, 'x', 'y', 'z', 'B'});
    UxsWideChar wide[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    // Here the last argument includes the terminator, unlike in UXSmbs2wcs_n: capacity 1 leaves
    // room for the zero alone. The 7 in wide[1] shows that nothing else was written.
    EXPECT_EQ(UXSmbs_n2wcs_n(wide, text.data(), 6, 1), 0);
    EXPECT_EQ(wide[0], 0u);
    EXPECT_EQ(wide[1], 7u);
    EXPECT_EQ(UXSmbs_n2wcs_n(wide, text.data(), 4, 8), 1);  // the four-byte character does not fit
    EXPECT_EQ(UXSmbs_n2wcs_n(wide, text.data(), 6, 3), 2);
    EXPECT_EQ(UXSmbs_n2wcs_n(wide, nullptr, 6, 3), 0);
}

TEST_F(UxsStrings, BoundedToMultibyte) {
    const UxsWideChar wide[] = {'A', 0x9B78797A, 'B', 0};
    unsigned char out[16];
    std::fill(std::begin(out), std::end(out), 0xEE);
    // 'A' takes one byte and the next character would make five, past the cap of 4. It is left out
    // whole, and the zero goes into the free byte.
    EXPECT_EQ(UXSwcs_n2mbs_n(out, wide, 3, 4), 1);  // the four-byte character would pass the cap
    EXPECT_EQ(out[0], 'A');
    EXPECT_EQ(out[1], 0);
    std::fill(std::begin(out), std::end(out), 0xEE);
    // 1 + 4 fills the cap of 5 exactly, so callers must go by the returned length here.
    EXPECT_EQ(UXSwcs_n2mbs_n(out, wide, 3, 5), 5);  // cap reached: no terminator
    EXPECT_EQ(out[5], 0xEE);
    EXPECT_EQ(UXSwcs_n2mbs(out, wide, 1), 1);
    EXPECT_EQ(UXSwcs2mbs_n(out, wide, 16), 6);
    unsigned char one[4];
    EXPECT_EQ(UXSwc2mbs(one, 0xE9), 1);
    EXPECT_EQ(UXSwc2mbs(one, 0x9B414243), 4);
    EXPECT_EQ(one[3], 0x43);
}

TEST_F(UxsStrings, Validity) {
    struct Case {
        UxsWideChar c;
        int valid;
    };
    // Valid are 1 to 0xFF except the lead byte itself, or the lead byte above three nonzero bytes.
    // A zero among them would end the string once written out as bytes.
    const Case cases[] = {{'A', 1},        {0xFF, 1},       {0, 0},          {0x9B, 0},       {0x100, 0},
                          {0x9B010101, 1}, {0x9B000101, 0}, {0x9B010001, 0}, {0x9B010100, 0}, {0x9A010101, 0}};
    for (const Case &c : cases) EXPECT_EQ(UXSisvalidwc(c.c), c.valid) << std::hex << c.c;
}

TEST_F(UxsStrings, FindWholeCharacters) {
    // The 'A' at offset 3 belongs to the four-byte character. A plain byte search would stop
    // there; the right match is at offset 6.
    Bytes text = z({'x', L, 'B', 'A', 'C', 'y', 'A'});
    const unsigned char a[] = {'A', 0};
    EXPECT_EQ(UxsStringChr(text.data(), a), text.data() + 6);
    Bytes onlyInside = z({'x', L, 'B', 'A', 'C'});
    EXPECT_EQ(UxsStringChr(onlyInside.data(), a), nullptr);
    const unsigned char four[] = {L, 'B', 'A', 'C', 0};
    EXPECT_EQ(UXSstrchr_mb(text.data(), four), text.data() + 1);
    EXPECT_EQ(UXSstrchr_ch(text.data(), 0x9B424143), text.data() + 1);
    EXPECT_EQ(UXSstrchr_ch(text.data(), 'y'), text.data() + 5);
    EXPECT_EQ(UXSstrchr_ch(text.data(), 'q'), nullptr);
    const UxsWideChar wide[] = {'a', 0x9B424143, 'c', 0};
    EXPECT_EQ(UXSstrchr_wc(wide, 'c'), wide + 2);
    EXPECT_EQ(UXSstrchr_wc(wide, 'q'), nullptr);
    UxsWideChar copy[4];
    UXSwcscpy(copy, wide);
    EXPECT_EQ(copy[1], 0x9B424143u);
    EXPECT_EQ(copy[3], 0u);
}

TEST_F(UxsStrings, ByteOffsetOfCharacters) {
    Bytes text = z({'A', L, 'x', 'y', 'z', 'B'});
    struct Case {
        int len, n, expected;
    };
    // Offsets for the six bytes: one character ends at 1, two at 5, three at 6. Asking for five
    // adds two missing ones, 6 + 2 = 8, which fits into 10 but not into 7, hence -1.
    const Case cases[] = {
        {10, 0, 0}, {10, 1, 1}, {10, 2, 5}, {10, 3, 6}, {4, 2, -1},  // len runs out inside the four-byte character
        {10, 5, 8},  // two characters missing after the terminator count one byte each
        {7, 5, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(UXSmbs_index_off(text.data(), c.len, c.n), c.expected) << c.len << "/" << c.n;
    }
}

// A buffer of exactly len bytes without a terminator: nothing behind it is read.
TEST_F(UxsStrings, ByteOffsetReadsNoByteBeyondLen) {
    struct Case {
        std::vector<unsigned char> bytes;
        int n, expected;
    };
    // An offset equal to len is still a result, as the first row shows, and it must come without
    // looking for a terminator at that place. In the last row the four-byte character would end at
    // 5, past len 4.
    const Case cases[] = {
        {{'a', 'b', 'c'}, 3, 3},
        {{'a', 'b', 'c'}, 5, -1},  // len runs out before the fourth character
        {{0x9B, 'x'}, 1, -1},      // a four-byte character cut off by len
        {{'a', 0x9B, 'x', 'y'}, 3, -1},
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> exact(c.bytes);  // heap block of exactly len bytes
        EXPECT_EQ(UXSmbs_index_off(exact.data(), static_cast<int>(exact.size()), c.n), c.expected)
            << exact.size() << "/" << c.n;
    }
}

TEST_F(UxsStrings, AsciiAndFill) {
    Bytes ascii = z({'a', 'b'});
    Bytes high = z({'a', 0xE9});
    // The limit is larger than the text, so the terminator has to end the scan.
    EXPECT_EQ(UxsIsASCII(ascii.data(), 10), 1);
    EXPECT_EQ(UxsIsASCII(high.data(), 10), 0);
    // One byte is examined, so 0xE9 at offset 1 does not count.
    EXPECT_EQ(UxsIsASCII(high.data(), 1), 1);

    unsigned char buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    const unsigned char four[] = {L, 'B', 'A', 'C', 0};
    // Only whole characters are repeated: six bytes hold one of four bytes, and the two left over
    // become blanks.
    UxsStringSet(buffer, 6, four);
    EXPECT_EQ(Bytes(buffer, buffer + 7), (Bytes{L, 'B', 'A', 'C', ' ', ' ', 0xEE}));
    const unsigned char star[] = {'*', 0};
    UxsStringSet(buffer, 3, star);
    // The 'C' is left from the fill before, at the place where a terminator would have gone.
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{'*', '*', '*', 'C'}));  // no terminator is written
}

}  // namespace
