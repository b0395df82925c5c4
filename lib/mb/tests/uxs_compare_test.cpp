// Comparison of UXS text in both modes: padding rules, empty strings, weights, case and
// accent handling at the collation strengths used, and agreement of = with ORDER BY.
#include <random>
#include <string>
#include <vector>

#include "mb/uxs_compare.h"
#include "uxs_text_fixture.h"

namespace {

using uxs_test::u;
using uxs_test::utft;

class CompareTest : public uxs_test::TextTest {};

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Exactly sized copies, so that a read beyond a length is caught by the sanitizer.
std::vector<unsigned char> bytes(const std::string &s) { return std::vector<unsigned char>(s.begin(), s.end()); }

struct PaddedCase {
    std::string a;
    std::string b;
    int cmp;
    int equal;
};

TEST_F(CompareTest, ClassicPaddingRules) {
    const std::string blankForm = "\x9B\x9C\x9D\x41";
    const PaddedCase cases[] = {
        {"abc", "abc  ", 0, 1},
        {"abc", "abc\t", 1, 0},  // a tab is below the blank the shorter text is padded with
        {"abc", "abd", -1, 0},
        {"abd", "abc", 1, 0},
        {"", "   ", 0, 1},
        {"", "a", -1, 0},
        {std::string("ab\0zz", 5), "ab", 0, 0},  // the text ends at its terminator; bytes differ
        {"a" + blankForm, "a ", 0, 0},           // under ISO 8859-1 rules 9B 9C 9D xx weighs a blank
        {"a" + blankForm, "a!", -1, 0},
        {"a\x9B\xBC", "a", 0, 0},  // a character cut off by the length ends the text
        {"\xE9", "e", 1, 0},
    };
    for (const PaddedCase &c : cases) {
        SCOPED_TRACE(c.a + " | " + c.b);
        auto a = bytes(c.a), b = bytes(c.b);
        int la = static_cast<int>(a.size()), lb = static_cast<int>(b.size());
        EXPECT_EQ(sign(UxsStringNNCmpWithPadding(a.data(), b.data(), la, lb)), c.cmp);
        EXPECT_EQ(sign(UxsStringNNCmpWithPadding(b.data(), a.data(), lb, la)), -c.cmp);
        EXPECT_EQ(UxsStringNNEqualWithPadding(a.data(), b.data(), la, lb), c.equal);
    }
    EXPECT_EQ(UxsStringNNCmpWithPadding(u("abc"), u("abc  "), -1, -1), 0);
    EXPECT_EQ(UxsStringNNCmpWithPadding(u("x"), u("y"), 0, -5), 0);
}

TEST_F(CompareTest, LongTextsDifferLateOrNotAtAll) {
    std::string base(200, 'k');
    std::string later = base;
    later[173] = 'm';
    std::string withCharacter = base.substr(0, 50) + utft(0x4E2D) + base.substr(50);
    auto cmp = [](const std::string &a, const std::string &b) {
        return sign(UxsStringNNCmpWithPadding(u(a), u(b), static_cast<int>(a.size()), static_cast<int>(b.size())));
    };
    EXPECT_EQ(cmp(base, later), -1);
    EXPECT_EQ(cmp(later, base), 1);
    EXPECT_EQ(cmp(base, base + "    "), 0);
    EXPECT_EQ(cmp(withCharacter, withCharacter), 0);
    EXPECT_EQ(cmp(withCharacter, base), 1);
    // Up to the terminator nothing beyond it is read.
    std::vector<unsigned char> exact(later.begin(), later.end());
    exact.push_back(0);
    EXPECT_EQ(sign(UxsStringNNCmpWithPadding(u(base), exact.data(), -1, -1)), -1);
}

// A terminator or a four-byte character far before the first differing byte still counts:
// the equal part is skipped in wide blocks, and what they held must not be lost.
TEST_F(CompareTest, EqualBlocksKeepWhatTheyHeld) {
    const std::string blankForm = "\x9B\x9C\x9D";
    struct Case {
        std::string a, b;
        int cmp;
    };
    const Case cases[] = {
        // The terminator ends both texts long before they differ.
        {std::string(5, 'q') + std::string(1, '\0') + std::string(100, 'q') + "a",
         std::string(5, 'q') + std::string(1, '\0') + std::string(100, 'q') + "b", 0},
        {std::string(70, 'q') + std::string(1, '\0') + std::string(100, 'q') + "a",
         std::string(70, 'q') + std::string(1, '\0') + std::string(100, 'q') + "b", 0},
        // Blank forms that start in one block and differ in the next weigh alike.
        {std::string(63, 'q') + blankForm + "A" + "b" + std::string(40, 'q'),
         std::string(63, 'q') + blankForm + "B" + "a" + std::string(40, 'q'), 1},
        {std::string(127, 'q') + blankForm + "B" + "a", std::string(127, 'q') + blankForm + "A" + "b", -1},
        {std::string(31, 'q') + blankForm + "A" + "b", std::string(31, 'q') + blankForm + "B" + "a", 1},
    };
    for (const Case &c : cases) {
        auto a = bytes(c.a), b = bytes(c.b);
        SCOPED_TRACE(c.a.size());
        EXPECT_EQ(
            sign(UxsStringNNCmpWithPadding(a.data(), b.data(), static_cast<int>(a.size()), static_cast<int>(b.size()))),
            c.cmp);
    }
}

// The padded comparison as the rules state it, one character at a time.
int referencePadded(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
    size_t i = 0, j = 0;
    auto next = [](const std::vector<unsigned char> &s, size_t &k) -> UxsWideChar {
        if (k >= s.size() || s[k] == 0) {
            k = s.size();
            return ' ';
        }
        if (s[k] != 0x9B) return s[k++];
        if (k + 4 > s.size() || s[k + 1] == 0 || s[k + 2] == 0 || s[k + 3] == 0) {
            k = s.size();
            return ' ';
        }
        UxsWideChar c = static_cast<UxsWideChar>(s[k]) << 24 | s[k + 1] << 16 | s[k + 2] << 8 | s[k + 3];
        k += 4;
        return c;
    };
    while (i < a.size() || j < b.size()) {
        uint32_t x = UxsWcWeight(next(a, i)), y = UxsWcWeight(next(b, j));
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// Long texts that share a prefix of every length, so that characters and differences fall
// on every position of the blocks the comparison skips at once.
TEST_F(CompareTest, PaddedComparisonAgreesWithTheRules) {
    std::mt19937 random(5);
    const std::vector<std::string> pieces = {"a",          "b",          " ",        "\x9B\x9C\x9D\x41",
                                             utft(0x4E2D), utft(0x4E2E), utft(0xE9), std::string(1, '\0')};
    for (int round = 0; round < 3000; ++round) {
        std::string prefix;
        int n = static_cast<int>(random() % 40);
        for (int i = 0; i < n; ++i) prefix += pieces[random() % (pieces.size() - 1)];
        auto tail = [&] {
            std::string t;
            int m = static_cast<int>(random() % 6);
            for (int i = 0; i < m; ++i) t += pieces[random() % pieces.size()];
            return t;
        };
        auto a = bytes(prefix + tail()), b = bytes(prefix + tail());
        // Now and then a length that cuts the last character.
        if (random() % 4 == 0 && !a.empty()) a.pop_back();
        int expected = referencePadded(a, b);
        ASSERT_EQ(
            sign(UxsStringNNCmpWithPadding(a.data(), b.data(), static_cast<int>(a.size()), static_cast<int>(b.size()))),
            expected)
            << "round " << round;
    }
}

// Short texts (16 to 64 bytes in common) are mostly decided by their first differing byte
// in a few blocks: over differences at every place, terminators, four-byte characters and
// blank forms before, at and after it, and lengths that differ, the answer must be the
// character-by-character one, which texts without lengths (ended by their terminator) get.
TEST_F(CompareTest, ShortTextsAgreeWithTheCharacterWalk) {
    const std::string specials[] = {
        std::string(1, '\0'), utft(0x4E2D), "\x9B\x9C\x9D\x41", "\x9B\xBC", "\x9B", " ", "\xE9", "\xFF"};
    std::mt19937 random(9);
    for (int rules = 0; rules < 3; ++rules) {
        if (rules == 1) useSingleByteRules();
        if (rules == 2) {
            is_iso88591 = 0;
            locale.flags &= ~UXS_LOCALE_SINGLE_BYTE;
        }
        for (int round = 0; round < 20000; ++round) {
            std::string a;
            for (size_t n = 14 + random() % 56; a.size() < n;) a += static_cast<char>('a' + random() % 5);
            if (random() % 3 == 0) {
                const std::string &special = specials[random() % std::size(specials)];
                a.insert(random() % (a.size() + 1), special);
            }
            std::string b = a;
            switch (random() % 4) {
                case 0:
                    b[random() % b.size()] = static_cast<char>('a' + random() % 5);
                    break;
                case 1:
                    b.insert(random() % (b.size() + 1), specials[random() % std::size(specials)]);
                    break;
                case 2:
                    b.resize(random() % (b.size() + 1));
                    break;
                default:
                    b += std::string(random() % 3, random() % 2 ? ' ' : 'a');
                    break;
            }
            if (random() % 2) std::swap(a, b);
            auto x = bytes(a), y = bytes(b);
            const int lx = static_cast<int>(x.size()), ly = static_cast<int>(y.size());
            const int walked = sign(UxsStringNNCmpWithPadding(u(a), u(b), -1, -1));
            ASSERT_EQ(sign(UxsStringNNCmpWithPadding(x.data(), y.data(), lx, ly)), walked)
                << "rules " << rules << " round " << round;
            ASSERT_EQ(sign(UxsStringNNCmpWithPadding(y.data(), x.data(), ly, lx)), -walked)
                << "rules " << rules << " round " << round;
        }
    }
}

struct EmptyCase {
    const char *a;
    int la;
    const char *b;
    int lb;
    int result;
};

TEST_F(CompareTest, EmptyStringsInBothModes) {
    const EmptyCase cases[] = {
        {"", 0, "a", 1, -1}, {"a", 0, "b", 1, -1}, {"", 0, "", 0, 0}, {"x", 0, "", 5, 0}, {"a", 1, "", 0, 1},
    };
    for (int mode : {UXS_MODE_CLASSIC, UXS_MODE_UTFT}) {
        UxsSetMode(mode);
        for (const EmptyCase &c : cases) {
            for (int mb : {0, 1}) {
                EXPECT_EQ(UxsStringNNCmp(u(c.a), u(c.b), c.la, c.lb, mb), c.result) << c.a << "|" << c.b;
                EXPECT_EQ(UxsStringNNICmp(u(c.a), u(c.b), c.la, c.lb, mb), c.result) << c.a << "|" << c.b;
            }
        }
        EXPECT_EQ(UxsStringNCmp(u("a"), u("b"), 0, 1), 0);
        EXPECT_EQ(UxsStringNCmp(u("ab"), u("ac"), 1, 0), 0);
        EXPECT_LT(UxsStringNCmp(u("ab"), u("ac"), 2, 1), 0);
    }
}

TEST_F(CompareTest, ClassicMultibyteComparisons) {
    // Without padding a proper prefix is smaller.
    EXPECT_EQ(MbStrCmp(u("ab"), u("abc"), 2, 3, 0), -1);
    EXPECT_EQ(MbStrCmp(u("abc"), u("ab"), 3, 2, 0), 1);
    EXPECT_EQ(MbStrCmp(u("ABC"), u("abc"), 3, 3, 1), 0);
    EXPECT_EQ(MbStrCmp(u("ABC"), u("abc"), 3, 3, 0), -1);
    EXPECT_EQ(MbStrCmp(u("ab\0x"), u("ab"), 4, 2, 0), 0);
    // A byte budget per text: a difference beyond it does not count.
    EXPECT_EQ(UxsMbsNCmp(u("abc"), u("abd"), 2), 0);
    EXPECT_EQ(UxsMbsNCmp(u("abc"), u("abd"), 3), -1);
    std::string c = utft(0x4E2D);
    EXPECT_EQ(UxsMbsNCmp(u("a" + c), u("a" + utft(0x4E2E)), 3), 0);  // cut inside the character
    EXPECT_EQ(UxsMbsNCmp(u("a" + c), u("a" + utft(0x4E2E)), 5), -1);
    EXPECT_EQ(UxsMbsNCmp(u("ab"), u("ab"), 10), 0);
}

TEST_F(CompareTest, CharacterWeights) {
    EXPECT_EQ(UxsWcWeight(0x9B9C9D41u), 0x20u);
    EXPECT_EQ(UxsWcWeight('a'), static_cast<uint32_t>('a'));
    EXPECT_EQ(UXSwc_charcmp('a', 'b'), -1);
    EXPECT_EQ(UXSwc_charcmp(0x9B9C9D41u, ' '), 0);
    EXPECT_EQ(UXSwc_charcmp(0x9BBC81E9u, 'z'), 1);
    useSingleByteRules();
    EXPECT_EQ(UxsWcWeight(0xE9), 0xE9u);
    EXPECT_EQ(UxsWcWeight(0x9BBC81E9u), 0xE9u);  // é in UTF-T form weighs its Latin-1 code
}

// Under the multibyte rules the weights below 0x80 are kept per converter: they stay what
// the current converter makes of each character, also when the converter changes.
TEST_F(CompareTest, KeptWeightsFollowTheConverter) {
    is_iso88591 = 0;
    locale.flags &= ~UXS_LOCALE_SINGLE_BYTE;
    for (const char *name : {"CP932", "ISO88591", "CP1251", "CP932"}) {
        SCOPED_TRACE(name);
        UxsSetCurrentConverterIndex(UxsFindConverter(name));
        for (UxsWideChar c = 1; c < 0x80; ++c) {
            const uint32_t native = UXSuxswc2extwc(c);
            EXPECT_EQ(UxsWcWeight(c), native < 0x100 ? native << 24 : native << 16) << c;
        }
    }
}

TEST_F(CompareTest, ClassicSingleByteLocaleComparesNativeText) {
    useSingleByteRules();
    EXPECT_EQ(UxsStringNNICmp(u("ABC"), u("abc"), 3, 3, 1), 0);
    EXPECT_LT(UxsStringNNCmp(u("ABC"), u("abc"), 3, 3, 1), 0);
    std::string e = utft(0xE9);
    EXPECT_EQ(UxsStringCmp(u("caf" + e), u("caf\xE9"), 1), 0);  // the same native text
    EXPECT_EQ(UxsStringNCmp(u("abcx"), u("abcy"), 3, 1), 0);
    // Texts longer than the first buffer.
    std::string longer(3000, 'q');
    EXPECT_LT(UxsStringCmp(u(longer + "a"), u(longer + "b"), 1), 0);
    EXPECT_EQ(UxsStringICmp(u(longer + "A"), u(longer + "a"), 1), 0);
}

struct UtftCase {
    std::string a;
    std::string b;
    bool equalSensitive;
    bool equalInsensitive;
};

TEST_F(CompareTest, UtftCaseAndAccentsByStrength) {
    useUtft();
    const std::string e = utft(0xE9), E = utft(0xC9);
    const UtftCase cases[] = {
        {"ABC", "abc", false, true},      {e, "e", false, true},  // primary strength ignores accents too
        {"caf" + E, "CAFE", false, true}, {"abc", "abd", false, false},
        {"abc", "abc", true, true},       {utft(0x4E2D), utft(0x4E2E), false, false},
    };
    for (const UtftCase &c : cases) {
        SCOPED_TRACE(c.a + " | " + c.b);
        EXPECT_EQ(UxsStringCmp(u(c.a), u(c.b), 1) == 0, c.equalSensitive);
        EXPECT_EQ(UxsStringICmp(u(c.a), u(c.b), 1) == 0, c.equalInsensitive);
        int la = static_cast<int>(c.a.size()), lb = static_cast<int>(c.b.size());
        EXPECT_EQ(UxsStringNNCmp(u(c.a), u(c.b), la, lb, 0) == 0, c.equalSensitive);
        EXPECT_EQ(UxsStringNNICmp(u(c.a), u(c.b), la, lb, 0) == 0, c.equalInsensitive);
        // Strength changes back and forth between calls.
        EXPECT_EQ(UxsStringCmp(u(c.a), u(c.b), 0) == 0, c.equalSensitive);
    }
    EXPECT_LT(UxsStringCmp(u("a"), u("b"), 0), 0);
    EXPECT_GT(UxsStringCmp(u("b"), u("a"), 0), 0);
    EXPECT_LT(UxsStringCmp(u("ab"), u("abc"), 0), 0);
}

TEST_F(CompareTest, UtftPaddingIgnoresTrailingBlanks) {
    useUtft();
    EXPECT_EQ(UxsStringNNCmpWithPadding(u("abc"), u("abc  "), 3, 5), 0);
    EXPECT_EQ(UxsStringNNCmpWithPadding(u("abc"), u("abc  "), -1, -1), 0);
    EXPECT_NE(UxsStringNNCmpWithPadding(u("abc"), u("abc\t"), 3, 4), 0);
    EXPECT_LT(UxsStringNNCmpWithPadding(u("abc"), u("abd"), 3, 3), 0);
    EXPECT_EQ(UxsStringNNCmpWithPadding(u("ab" + utft(0xE9)), u("ab" + utft(0xE9) + " "), -1, -1), 0);
    EXPECT_EQ(UxsStringNNCmpWithPadding(u(""), u("  "), 0, 2), 0);
    // Without padding the blank counts.
    EXPECT_NE(UxsStringNNCmp(u("abc"), u("abc "), 3, 4, 0), 0);
}

// The SQL engine uses NNEqualWithPadding for = and NNCmpWithPadding for ORDER BY: over
// letters, digits and blanks both must agree in each mode.
TEST_F(CompareTest, EqualityAgreesWithOrdering) {
    std::mt19937 random(11);
    const std::string alphabet = "aAbB09  ";
    for (int mode : {UXS_MODE_CLASSIC, UXS_MODE_UTFT}) {
        UxsSetMode(mode);
        for (int round = 0; round < 400; ++round) {
            auto make = [&] {
                std::string s;
                int n = static_cast<int>(random() % 5);
                for (int i = 0; i < n; ++i) s += alphabet[random() % alphabet.size()];
                return s;
            };
            std::string a = make(), b = make();
            if (random() % 3 == 0) b = a + std::string(random() % 3, ' ');
            unsigned la = static_cast<unsigned>(a.size()), lb = static_cast<unsigned>(b.size());
            int cmp = UxsStringNNCmpWithPadding(u(a), u(b), static_cast<int>(la), static_cast<int>(lb));
            int back = UxsStringNNCmpWithPadding(u(b), u(a), static_cast<int>(lb), static_cast<int>(la));
            ASSERT_EQ(cmp == 0, UxsStringNNEqualWithPadding(u(a), u(b), la, lb) == 1)
                << "mode " << mode << " '" << a << "' '" << b << "'";
            ASSERT_EQ(sign(cmp), -sign(back)) << "mode " << mode << " '" << a << "' '" << b << "'";
        }
    }
}

// Where the rules make = and ORDER BY differ: equality compares bytes, ordering compares
// characters by collation or weight.
TEST_F(CompareTest, EqualityIsByBytesWhereOrderingIsNot) {
    auto both = [](const std::string &a, const std::string &b) {
        int la = static_cast<int>(a.size()), lb = static_cast<int>(b.size());
        return std::make_pair(
            UxsStringNNCmpWithPadding(u(a), u(b), la, lb),
            UxsStringNNEqualWithPadding(u(a), u(b), static_cast<unsigned>(la), static_cast<unsigned>(lb)));
    };
    // Classic ISO rules: the blank form weighs a blank.
    EXPECT_EQ(both("a\x9B\x9C\x9D\x41", "a"), std::make_pair(0, 0));
    useUtft();
    // UTF-T: one character in its one-byte and UTF-T forms; canonically equivalent texts
    // (padding fills both to the same number of UTF-16 units, so the padded comparison
    // sees one blank more after the shorter form).
    const std::string composed = utft(0xE9), decomposed = "e" + utft(0x301);
    EXPECT_EQ(UxsStringNNCmp(u(composed), u(decomposed), 4, 8, 0), 0);
    EXPECT_EQ(UxsStringNNEqualWithPadding(u(composed), u(decomposed), 4, 8), 0);
    EXPECT_EQ(both("caf\xE9", "caf" + utft(0xE9)), std::make_pair(0, 0));
}

TEST_F(CompareTest, CharacterEquality) {
    std::string c = utft(0x4E2D);
    EXPECT_EQ(UxsStringNEqual(u("ab" + c + "x"), u("ab" + c + "y"), 3), 1);
    EXPECT_EQ(UxsStringNEqual(u("ab" + c + "x"), u("ab" + c + "y"), 4), 0);
    EXPECT_EQ(UxsStringNEqual(u("ab"), u("ab"), 10), 1);
    EXPECT_EQ(UxsStringNEqual(u("ab"), u("abc"), 10), 0);
    EXPECT_EQ(UxsStringNEqual(u(c), u(utft(0x4E2E)), 1), 0);
}

}  // namespace
