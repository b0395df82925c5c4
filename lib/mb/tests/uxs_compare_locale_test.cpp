// Classic comparison under locales selected from the locale file: a single-byte locale
// compares native codes, a multibyte one native codes byte by byte from their first byte;
// the sort prefix agrees with the padded comparison under each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "al_1/process_identity.h"
#include "al_1/resources.h"
#include "al_1/tests/config_fixture.h"
#include "al_1/user_env.h"
#include "mb/uxs_compare.h"
#include "mb/uxs_locale.h"
#include "uxs_text_fixture.h"

namespace {

using uxs_test::u;

constexpr const char *kLocaleFile =
    "ISO-8859-1: ISO88591, NULL, 1, 255, 32, 122, 1, 255, 32, 122, 0, 1, 1\n"
    "WINDOWS-1252: CP1252, NULL, 1, 255, 32, 122, 1, 255, 32, 122, 0, 1, 1\n"
    "JAPANESE: SHIFTJIS, NULL, 1, 65535, 32, 122, 1, 126, 32, 122, 0, 2, 2\n";

void ignore(int, const char *) {}

class LocaleCompare : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        setenv("QVE_SHLIB", UXS_CONVERT_LIBRARY_DIR, 1);
        use_installation();
        BaseInit("/opt/bin/zamo");
        initBootstrapResources();
        dir_.write("inst/lib/uxs_locale6.2", kLocaleFile);
    }
};

// The UXS form of a native code of the current converter.
std::string fromNative(uint32_t code) {
    unsigned char out[5] = {};
    UXSwc2mbs(out, UXSextwc2uxswc(code));
    return reinterpret_cast<char *>(out);
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST_F(LocaleCompare, SingleByteLocaleOrdersByNativeCode) {
    // The euro sign is UXS byte 0xA4 but CP1252 code 0x80: the order against 0xA1 flips.
    ASSERT_EQ(UXSsetlocale("WINDOWS-1252", ignore), 0);
    const std::string euro = fromNative(0x80), inverted = fromNative(0xA1);
    ASSERT_EQ(UXSsetlocale("ISO-8859-1", ignore), 0);
    ASSERT_NE(is_iso88591, 0);
    EXPECT_EQ(sign(UxsStringCmp(u(euro), u(inverted), 1)), 1);
    ASSERT_EQ(UXSsetlocale("WINDOWS-1252", ignore), 0);
    ASSERT_EQ(is_iso88591, 0);
    EXPECT_EQ(sign(UxsStringCmp(u(euro), u(inverted), 1)), -1);
    // The padded comparison weighs one-byte characters by their UXS value even here.
    EXPECT_EQ(sign(UxsStringNNCmpWithPadding(u(euro), u(inverted), 1, 1)), 1);
    EXPECT_EQ(UxsStringICmp(u("caf" + fromNative(0xC9)), u("CAF" + fromNative(0xE9)), 1), 0);
}

TEST_F(LocaleCompare, MultibyteLocaleOrdersByLeftAlignedNativeCode) {
    ASSERT_EQ(UXSsetlocale("JAPANESE", ignore), 0);
    ASSERT_EQ(locale.flags & UXS_LOCALE_SINGLE_BYTE, 0u);
    // Native codes left-aligned: a one-byte code weighs from the top byte.
    EXPECT_EQ(UxsWcWeight('a'), 0x61000000u);
    EXPECT_EQ(sign(UxsStringCmp(u("b"), u("ab"), 1)), 1);
    EXPECT_EQ(sign(UxsStringNNCmp(u("ab"), u("abc"), 2, 3, 1)), -1);
    EXPECT_EQ(UxsStringNNICmp(u("ABc"), u("abC"), 3, 3, 1), 0);
    EXPECT_EQ(sign(UxsStringNNCmpWithPadding(u("x"), u("x  "), 1, 3)), 0);
}

// Whenever two prefixes differ, the padded comparison orders the texts the same way; texts
// that differ early are often told apart by the prefixes alone. Pieces: blanks and characters
// below the blank, one-byte and double-byte characters, blank forms, terminators.
TEST_F(LocaleCompare, SortPrefixOrdersAsThePaddedComparison) {
    struct Case {
        const char *locale;
        std::vector<std::string> extra;
    };
    // The highest one-byte character beside a four-byte one, whose weight is greater.
    const Case locales[] = {{"ISO-8859-1", {"\xE9", "\xFF", "\x9B\x9C\x9D\x41", "\x9B\xBC\x81\x82"}},
                            {"WINDOWS-1252", {"\xE9", "\xA4", "\xFF"}},
                            {"JAPANESE", {}}};
    for (const Case &c : locales) {
        SCOPED_TRACE(c.locale);
        ASSERT_EQ(UXSsetlocale(c.locale, ignore), 0);
        std::vector<std::string> pieces = {"a", "b", "z", " ", "\t", "\x01", std::string(1, '\0')};
        pieces.insert(pieces.end(), c.extra.begin(), c.extra.end());
        if (std::string(c.locale) == "JAPANESE") {
            // Hiragana a and i, the ideographic space: weights of two bytes.
            for (uint32_t code : {0x82A0u, 0x82A2u, 0x8140u}) pieces.push_back(fromNative(code));
        }
        std::mt19937 random(17);
        int decided = 0, differ = 0;
        for (int round = 0; round < 20000; ++round) {
            auto text = [&](int most) {
                std::string t;
                for (int n = static_cast<int>(random() % most); n > 0; --n) t += pieces[random() % pieces.size()];
                return t;
            };
            const std::string common = text(8);
            std::string a = common + text(6), b = common + text(6);
            if (random() % 4 == 0 && !a.empty()) a.pop_back();  // now and then a cut character
            const std::vector<unsigned char> x(a.begin(), a.end()), y(b.begin(), b.end());
            const int lx = static_cast<int>(x.size()), ly = static_cast<int>(y.size());
            const int order = sign(UxsStringNNCmpWithPadding(x.data(), y.data(), lx, ly));
            const uint64_t px = UxsPaddedSortPrefix(x.data(), lx), py = UxsPaddedSortPrefix(y.data(), ly);
            if (px != py) {
                ASSERT_EQ(px < py ? -1 : 1, order) << "round " << round;
            }
            differ += order != 0;
            decided += px != py;
        }
        EXPECT_GT(decided, differ / 4);
    }
    // Up to the terminator as with a length, and nothing in UTF-T mode.
    EXPECT_EQ(UxsPaddedSortPrefix(u("ab"), -1), UxsPaddedSortPrefix(u("ab  "), 4));
    const int mode = UxsSetMode(UXS_MODE_UTFT);
    EXPECT_EQ(UxsPaddedSortPrefix(u("ab"), 2), 0u);
    EXPECT_EQ(UxsPaddedSortPrefix(u("zz"), 2), 0u);
    UxsSetMode(mode);
}

}  // namespace
